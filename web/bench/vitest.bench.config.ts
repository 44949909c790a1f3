import { defineConfig } from 'vitest/config';

// The listening pipeline's figures inside WebKitGTK, the desktop app's web engine:
// `npx vitest run --config bench/vitest.bench.config.ts` (needs Xvfb or a DISPLAY, and
// WebKitWebDriver with MiniBrowser from webkit2gtk-driver / libwebkit2gtk-4.1).
export default defineConfig({
  test: {
    environment: 'node',
    include: ['bench/**/*.run.ts'],
    testTimeout: 300_000,
  },
});
