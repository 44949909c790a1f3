// A suite whose parts are missing fails the run under CI and is skipped, saying why, elsewhere.
import { spawnSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';

function runSuite(file: string, env: Record<string, string | undefined>) {
  const run = spawnSync('npx', ['vitest', 'run', '--config', 'vitest.e2e.config.ts', file], {
    cwd: new URL('..', import.meta.url).pathname,
    env: { ...process.env, ...env },
    encoding: 'utf8',
  });
  return { status: run.status, output: run.stdout + run.stderr };
}

describe('a suite that cannot find a part it needs', () => {
  const cases = [
    {
      file: 'e2e/web/signin.e2e.test.ts',
      env: { VELMO_CHROMIUM: '/nonexistent/chromium' },
      missing: 'Chromium is not installed',
    },
    {
      file: 'e2e/desktop/shell.e2e.test.ts',
      env: { VELMO_BINARY: '/nonexistent/velmo' },
      missing: 'the desktop app is not built',
    },
  ];

  it.each(cases)('fails under CI and says what is missing: $file', ({ file, env, missing }) => {
    const run = runSuite(file, { ...env, CI: 'true' });
    expect(run.status).not.toBe(0);
    expect(run.output).toContain(`cannot run: ${missing}`);
    expect(run.output).toContain('install what is missing');
  });

  it.each(cases)('is skipped elsewhere, saying why: $file', ({ file, env, missing }) => {
    const run = runSuite(file, { ...env, CI: undefined });
    expect(run.status, run.output).toBe(0);
    expect(run.output).toContain(`Skipping the`);
    expect(run.output).toContain(missing);
  });
});
