import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

import { serviceWorkerBuild } from './serviceWorkerBuild.ts';

// The native build passes the deployment origins in; a plain `npm run build` or `npm run dev`
// gets the local assistant service's.
const localService = 'http://localhost:8765';
const origin = (value: string | undefined) =>
  (value && value.trim() ? value.trim() : localService).replace(/\/+$/, '');
process.env.VITE_API_ORIGIN = origin(process.env.VITE_API_ORIGIN);
process.env.VITE_SITE_ORIGIN = origin(process.env.VITE_SITE_ORIGIN);
process.env.VITE_VIDEO_ORIGIN = origin(process.env.VITE_VIDEO_ORIGIN);
process.env.VITE_PUBLIC_URL = origin(process.env.VITE_PUBLIC_URL ?? process.env.VITE_SITE_ORIGIN);

export default defineConfig({
  plugins: [react(), serviceWorkerBuild()],
  server: { host: '127.0.0.1', port: 3000, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Desktop and web app alike load everything from their own origin: no inline module preload.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
  test: {
    testTimeout: 30_000,
    environment: 'jsdom',
    setupFiles: ['./test/setup.ts'],
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
  },
});
