// Loads the guide-media builder (TypeScript, beside the end-to-end harness it shares) through
// Vite's module runner and runs it. scripts/guide-media/build.sh starts it under the harnesses.
//
//   node scripts/guide-media/run.mjs [--scenes N] OUT_DIR [CHAPTER...]
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../web');
const require = createRequire(join(webDir, 'package.json'));
const { runnerImport } = await import(pathToFileURL(require.resolve('vite')).href);

const args = process.argv.slice(2);
let scenes;
if (args[0] === '--scenes') {
  scenes = Number(args[1]);
  args.splice(0, 2);
}
const [outDir, ...chapters] = args;
if (!outDir || (scenes !== undefined && !(scenes >= 1))) {
  console.error('Usage: node scripts/guide-media/run.mjs [--scenes N] OUT_DIR [CHAPTER...]');
  process.exit(64);
}
const { module } = await runnerImport(join(webDir, 'e2e/guideMedia/build.ts'), {
  configFile: false,
  root: webDir,
  logLevel: 'error',
});
try {
  await module.buildGuideMedia({
    outDir: resolve(outDir),
    chapters: chapters.length ? chapters : undefined,
    scenes,
  });
} catch (error) {
  console.error(error instanceof Error ? error.message : String(error));
  process.exit(1);
}
