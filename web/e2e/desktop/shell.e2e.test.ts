import { execFileSync, spawn } from 'node:child_process';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';

import { DesktopSession, findVelmo, hasWebDriver, homeEnv, makeHome } from './desktopApp';

function findWindows(name: string): string[] {
  try {
    return execFileSync('xdotool', ['search', '--name', name]).toString().trim().split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

function windowPid(window: string): number {
  return Number(execFileSync('xdotool', ['getwindowpid', window]).toString().trim());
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
const why = !binary
  ? 'the desktop app is not built'
  : !hasWebDriver()
    ? 'WebKitWebDriver or an X server is missing'
    : '';

describe.skipIf(why !== '')(`the desktop app${why ? ` (skipped: ${why})` : ''}`, () => {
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
      const panel = await waitForWindow('^Velmo answers$');
      const main = await waitForWindow('^Velmo Interview AI$');
      const pid = windowPid(main);
      closeWindow(main);
      await waitFor(() => findWindows('^Velmo Interview AI$').length === 0);
      expect(isRunning(pid)).toBe(true);
      expect(findWindows('^Velmo answers$')).toEqual([panel]);
      closeWindow(panel);
      await waitFor(() => !isRunning(pid));
    } finally {
      await app.close();
    }
  });

  it('starts a second, independent process when launched twice', async () => {
    const env = homeEnv(home);
    const first = spawn(binary!, [], { env, stdio: 'ignore' });
    const second = spawn(binary!, [], { env, stdio: 'ignore' });
    try {
      const windowPids = () => {
        try {
          const ids = execFileSync('xdotool', ['search', '--name', '^Velmo Interview AI$'])
            .toString()
            .trim()
            .split('\n');
          return ids
            .map((id) => Number(execFileSync('xdotool', ['getwindowpid', id]).toString().trim()))
            .sort();
        } catch {
          return [];
        }
      };
      let pids: number[] = [];
      for (let i = 0; i < 100 && pids.length < 2; i += 1) {
        pids = windowPids();
        await new Promise((wait) => setTimeout(wait, 200));
      }
      expect(pids).toEqual([first.pid, second.pid].sort());
      expect(first.exitCode).toBeNull();
      expect(second.exitCode).toBeNull();
    } finally {
      first.kill();
      second.kill();
    }
  });
});
