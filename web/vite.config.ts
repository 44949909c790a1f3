import { readFileSync } from 'node:fs';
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

// The product's name and version come from the native build's project(); built on its own, the
// front end reads them from the same CMakeLists.txt.
const cmake = readFileSync(new URL('../CMakeLists.txt', import.meta.url), 'utf8');
const fromCmake = (pattern: RegExp, what: string) => {
  const found = pattern.exec(cmake)?.[1];
  if (!found) throw new Error(`CMakeLists.txt no longer states the product's ${what}; restore it there.`);
  return found;
};
process.env.VITE_APP_NAME ||= fromCmake(/set\(VELMO_PRODUCT_NAME "([^"]+)"\)/, 'name');
process.env.VITE_APP_VERSION ||= fromCmake(/project\(velmo VERSION (\S+)/, 'version');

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
