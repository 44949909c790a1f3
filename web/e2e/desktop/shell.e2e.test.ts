import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';

import { skipWhenMissing } from '../missingParts';
import {
  appMissing,
  DesktopSession,
  findVelmo,
  homeEnv,
  MAIN_WINDOW,
  makeHome,
  PANEL_WINDOW,
  removeHome,
  until,
  windowsNamed,
} from './desktopApp';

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

/** Waits until `done` holds, looking every 100 ms for at most 20 s. */
const waitFor = (done: () => boolean, what: string) => until(async () => done(), what, 20_000);

/** Waits until the app shows its front end in the main window. */
const untilLoaded = (app: DesktopSession) =>
  app.driver.wait(async () => (await app.driver.getTitle()) === 'Velmo — Korvane', 20_000);

const binary = findVelmo();
const skip = skipWhenMissing('desktop app end-to-end test', appMissing());

describe.skipIf(skip)('the desktop app', () => {
  const home = makeHome();
  afterAll(() => removeHome(home));

  it('opens its main window on the embedded front end, which can call the shell', async () => {
    const app = await DesktopSession.open(binary!, home);
    try {
      await untilLoaded(app);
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
      await untilLoaded(app);
      expect(await app.run("return localStorage.getItem('velmo.e2e');")).toBe('kept');
    } finally {
      await app.close();
    }
  });

  it('keeps running while the panel is open after the main window closes, and ends with the panel', async () => {
    const app = await DesktopSession.open(binary!, home);
    try {
      await untilLoaded(app);
      expect(
        await app.run("return await window.velmoShell.invoke('open_panel', { sessionId: 'e2e' });"),
      ).toBeNull();
      // The panel belongs to this session's app; an earlier test's app may still be closing, so
      // its main window is the one of the panel's process.
      const panel = await until(async () => windowsNamed(PANEL_WINDOW)[0], 'the panel window', 20_000);
      const pid = windowPid(panel);
      const mainOf = () => windowsNamed(MAIN_WINDOW).filter((id) => windowPid(id) === pid);
      await waitFor(() => mainOf().length === 1, 'the main window of the panel');
      closeWindow(mainOf()[0]);
      await waitFor(() => mainOf().length === 0, 'the main window to close');
      expect(isRunning(pid)).toBe(true);
      expect(windowsNamed(PANEL_WINDOW)).toEqual([panel]);
      closeWindow(panel);
      await waitFor(() => !isRunning(pid), 'the app to end with its panel');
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
        windowsNamed(MAIN_WINDOW).filter((window) => windowPid(window) === first.pid);
      await waitFor(() => windowsOfFirst().length === 1, 'the main window');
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
