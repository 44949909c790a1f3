import { defineConfig } from 'vitest/config';

// End-to-end tests drive a real browser against a real velmo-assistant; run after a build with
// `npx vitest run --config vitest.e2e.config.ts`.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.test.ts'],
    testTimeout: 120_000,
    hookTimeout: 180_000,
    fileParallelism: false,
  },
});
