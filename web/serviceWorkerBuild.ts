// Stamps the built service worker with the build's version and the files it produced, so an
// installed web app starts offline after one visit and never mixes files of two builds.
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';
import type { Plugin } from 'vite';

const WORKER = 'sw.js';

/** The worker's source with `build` as its version and `files` added to what it installs. */
export function stampServiceWorker(source: string, build: string, files: string[]): string {
  const list = files.map((file) => `'${file}'`).join(', ');
  const stamped = source
    .replace(/^var BUILD = .*;$/m, `var BUILD = '${build}';`)
    .replace(/^var BUILD_FILES = .*;$/m, `var BUILD_FILES = [${list}];`);
  if (stamped === source && !source.includes(`var BUILD = '${build}';`)) {
    throw new Error(`${WORKER} has no version line for the build to stamp.`);
  }
  return stamped;
}

function filesUnder(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile())
    .map((entry) => relative(dir, join(entry.parentPath, entry.name)).split(sep).join('/'))
    .sort();
}

/** Versions the worker in `outDir` by the content of every other file of the build. */
export function stampBuild(outDir: string): void {
  const files = filesUnder(outDir).filter((file) => file !== WORKER);
  const hash = createHash('sha256');
  for (const file of files)
    hash
      .update(file)
      .update('\0')
      .update(readFileSync(join(outDir, file)));
  const worker = join(outDir, WORKER);
  const assets = files.filter((file) => file.startsWith('assets/')).map((file) => `/${file}`);
  writeFileSync(
    worker,
    stampServiceWorker(readFileSync(worker, 'utf8'), hash.digest('hex').slice(0, 12), assets),
  );
}

export function serviceWorkerBuild(): Plugin {
  return {
    name: 'velmo-service-worker',
    apply: 'build',
    writeBundle(options) {
      stampBuild(options.dir ?? 'dist');
    },
  };
}
