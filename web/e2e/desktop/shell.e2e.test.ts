import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';

import { skipWhenMissing } from '../missingParts';
import { DesktopSession, findVelmo, hasWebDriver, homeEnv, makeHome } from './desktopApp';

function findWindows(name: string): string[] {
  try {
    return execFileSync('xdotool', ['search', '--name', name]).toString().trim().split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

/** The process that owns a window; -1 when the window went away meanwhile. */
function windowPid(window: string): number {
  try {
    return Number(
      execFileSync('xdotool', ['getwindowpid', window], { stdio: ['ignore', 'pipe', 'ignore'] })
        .toString()
        .trim(),
    );
  } catch {
    return -1;
  }
}

/** What a window manager's close button does. */
function closeWindow(window: string): void {
  execFileSync('python3', [join(import.meta.dirname, 'close-window.py'), window]);
}

function isRunning(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return !execFileSync('ps', ['-o', 'stat=', '-p', String(pid)])
      .toString()
      .startsWith('Z');
  } catch {
    return false;
  }
}

async function waitFor(done: () => boolean, limitMs = 20_000): Promise<void> {
  const end = Date.now() + limitMs;
  while (!done()) {
    if (Date.now() > end) throw new Error('timed out waiting');
    await new Promise((wait) => setTimeout(wait, 100));
  }
}

async function waitForWindow(name: string): Promise<string> {
  let found: string[] = [];
  await waitFor(() => (found = findWindows(name)).length > 0);
  return found[0];
}

const binary = findVelmo();
const skip = skipWhenMissing(
  'desktop app end-to-end test',
  !binary
    ? 'the desktop app is not built (set VELMO_BINARY to build-*/shell/velmo)'
    : !hasWebDriver()
      ? 'WebKitWebDriver or an X server is missing (run under scripts/with-xvfb.sh)'
      : '',
);

describe.skipIf(skip)('the desktop app', () => {
  const home = makeHome();
  afterAll(async () => {
    await new Promise((wait) => setTimeout(wait, 500)); // the app's helpers end after it
    rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  });

  it('opens its main window on the embedded front end, which can call the shell', async () => {
    const app = await DesktopSession.open(binary!, home);
    try {
      await app.driver.wait(async () => (await app.driver.getTitle()) === 'Velmo — Korvane', 20_000);
      expect(await app.driver.getCurrentUrl()).toMatch(/^velmo:\/\/localhost\//);
      expect(await app.run('return window.velmoShell.app;')).toEqual({
        name: 'Velmo Interview AI',
        version: '1.5.3',
      });
      expect(await app.run("return await window.velmoShell.invoke('is_hidden');")).toBe(false);
      await app.driver.wait(
        async () => (await app.run<string>('return document.body.innerText;')).length > 0,
        20_000,
      );
      writeFileSync(
        process.env.VELMO_SCREENSHOT ?? join(home, 'main-window.png'),
        await app.driver.takeScreenshot(),
        'base64',
      );
      await app.run("localStorage.setItem('velmo.e2e', 'kept'); return null;");
    } finally {
      await app.close();
    }
  });

  it('finds what an earlier start stored in local storage', async () => {
    const app = await DesktopSession.open(binary!, home);
    try {
      await app.driver.wait(async () => (await app.driver.getTitle()) === 'Velmo — Korvane', 20_000);
      expect(await app.run("return localStorage.getItem('velmo.e2e');")).toBe('kept');
    } finally {
      await app.close();
    }
  });

  it('keeps running while the panel is open after the main window closes, and ends with the panel', async () => {
    const app = await DesktopSession.open(binary!, home);
    try {
      await app.driver.wait(async () => (await app.driver.getTitle()) === 'Velmo — Korvane', 20_000);
      expect(
        await app.run("return await window.velmoShell.invoke('open_panel', { sessionId: 'e2e' });"),
      ).toBeNull();
      // The panel belongs to this session's app; an earlier test's app may still be closing, so
      // its main window is the one of the panel's process.
      const panel = await waitForWindow('^Velmo answers$');
      const pid = windowPid(panel);
      const mainOf = () => findWindows('^Velmo Interview AI$').filter((id) => windowPid(id) === pid);
      await waitFor(() => mainOf().length === 1);
      closeWindow(mainOf()[0]);
      await waitFor(() => mainOf().length === 0);
      expect(isRunning(pid)).toBe(true);
      expect(findWindows('^Velmo answers$')).toEqual([panel]);
      closeWindow(panel);
      await waitFor(() => !isRunning(pid));
    } finally {
      await app.close();
    }
  });

  it('started again while it runs, shows the running window and ends', async () => {
    const env = homeEnv(home);
    const first = spawn(binary!, [], { env, stdio: 'ignore' });
    try {
      // Only this process's windows count: an earlier test's app may still be closing.
      const windowsOfFirst = () =>
        findWindows('^Velmo Interview AI$').filter((window) => windowPid(window) === first.pid);
      await waitFor(() => windowsOfFirst().length === 1);
      const second = spawn(binary!, [], { env, stdio: 'ignore' });
      const ended = once(second, 'exit').then(([code]) => code as number | null);
      let timer: ReturnType<typeof setTimeout> | undefined;
      const kept = new Promise<'still running'>((done) => {
        timer = setTimeout(() => done('still running'), 15_000);
      });
      try {
        expect(await Promise.race([ended, kept])).toBe(0);
      } finally {
        clearTimeout(timer);
        second.kill();
      }
      expect(first.exitCode).toBeNull();
      expect(windowsOfFirst()).toHaveLength(1);
    } finally {
      first.kill();
    }
  });
});
