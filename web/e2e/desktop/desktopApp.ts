// Drives the real desktop app through WebKitWebDriver, which starts it with --automation.
import { type ChildProcess, execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder, By, until as webUntil, type WebDriver, type WebElement } from 'selenium-webdriver';

import { freePort } from '../web/service';

const repoDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

/** The app: $VELMO_BINARY, else build/shell/velmo. Null when it has not been built. */
export function findVelmo(): string | null {
  const path = process.env.VELMO_BINARY || join(repoDir, 'build/shell/velmo');
  return existsSync(path) ? path : null;
}

export function hasCommand(name: string): boolean {
  try {
    execFileSync('sh', ['-c', `command -v ${name}`]);
    return true;
  } catch {
    return false;
  }
}

export function hasWebDriver(): boolean {
  return hasCommand('WebKitWebDriver') && Boolean(process.env.DISPLAY);
}

/** Why the app cannot be driven on this machine, or '' when it can. */
export function appMissing(): string {
  if (!findVelmo()) return 'the desktop app is not built (set VELMO_BINARY to build-*/shell/velmo)';
  if (!hasWebDriver()) return 'WebKitWebDriver or an X server is missing (run under scripts/with-xvfb.sh)';
  return '';
}

/** A private home for the app: its local storage and settings live here, as a user's would. */
export function makeHome(): string {
  const home = mkdtempSync(join(tmpdir(), 'velmo-desktop-e2e-'));
  for (const dir of ['data', 'config', 'cache']) mkdirSync(join(home, dir));
  return home;
}

export function homeEnv(home: string): NodeJS.ProcessEnv {
  return {
    ...process.env,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
  };
}

/** The processes whose environment gives `home` as their data folder: the app and its web helpers. */
function processesOf(home: string): { pid: number; name: string }[] {
  const mark = `XDG_DATA_HOME=${join(home, 'data')}`;
  return readdirSync('/proc').flatMap((entry) => {
    if (!/^\d+$/.test(entry)) return [];
    try {
      if (!readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0').includes(mark)) return [];
      return [{ pid: Number(entry), name: readFileSync(`/proc/${entry}/comm`, 'utf8').trim() }];
    } catch {
      return []; // ended meanwhile, or not ours
    }
  });
}

const ended = (home: string) => async () => processesOf(home).length === 0;

function signal(pid: number, name: NodeJS.Signals): void {
  try {
    process.kill(pid, name);
  } catch {
    // it ended meanwhile
  }
}

/**
 * Waits until every process of the app with `home` has ended, its web helpers (which end after
 * it) too. An app that goes on, as it does while its floating panel is open, is told to end, and
 * made to after 15 s: a window or a recording of it left behind would be found by the next suite.
 */
export async function endApp(home: string): Promise<void> {
  if (await until(ended(home), 'the app to end', 5_000).catch(() => false)) return;
  for (const { pid, name } of processesOf(home)) if (name === 'velmo') signal(pid, 'SIGTERM');
  if (await until(ended(home), 'the app to end when told to', 15_000).catch(() => false)) return;
  for (const { pid } of processesOf(home)) signal(pid, 'SIGKILL');
  await until(ended(home), 'the app to end when killed', 5_000);
}

/** Removes the app's home once the app has ended and stopped writing its caches there. */
export async function removeHome(home: string): Promise<void> {
  await endApp(home);
  rmSync(home, { recursive: true, force: true });
}

export const wait = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** Looks every 100 ms until `look` finds something, for at most `ms`. */
export async function until<T>(
  look: () => Promise<T | null | undefined | false>,
  what: string,
  ms = 30_000,
): Promise<T> {
  const end = Date.now() + ms;
  for (;;) {
    const found = await look();
    if (found) return found;
    if (Date.now() > end) throw new Error(`Timed out waiting for ${what}.`);
    await wait(100);
  }
}

/** The titles of the app's windows, as patterns for `windowsNamed`. */
export const MAIN_WINDOW = '^Velmo Interview AI$';
export const PANEL_WINDOW = '^Velmo answers$';

/** The X windows whose title matches `name`. */
export function windowsNamed(name: string): string[] {
  try {
    return execFileSync('xdotool', ['search', '--name', name]).toString().trim().split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

/**
 * Takes pictures of the X windows named `name` into `path` until `shows` accepts one, for at
 * most 30 s: a window that loads or polls on a busy machine shows what it is given a while
 * later, and the toolkit may hold more than one window of that name. Resolves with what `shows`
 * returned last.
 */
export async function pictureShowing<T>(
  name: string,
  path: string,
  shows: (path: string) => T,
  accepted: (seen: T) => boolean,
): Promise<T> {
  const end = Date.now() + 30_000;
  let seen: T | undefined;
  for (;;) {
    for (const id of windowsNamed(name)) {
      execFileSync('import', ['-window', id, path]);
      seen = shows(path);
      if (accepted(seen)) return seen;
    }
    if (Date.now() > end) return seen as T;
    await wait(250);
  }
}

export function button(app: DesktopSession, text: string): Promise<WebElement> {
  return app.driver.wait(
    webUntil.elementLocated(By.xpath(`//button[normalize-space(.)='${text}']`)),
    20_000,
    `no "${text}" button appeared`,
  );
}

export class DesktopSession {
  private constructor(
    readonly driver: WebDriver,
    private readonly process: ChildProcess,
    private readonly home: string,
  ) {}

  /** Starts WebKitWebDriver and, through it, the app with `home` as its user's home. */
  static async open(binary: string, home: string): Promise<DesktopSession> {
    const port = await freePort();
    const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: homeEnv(home),
      stdio: ['ignore', 'ignore', 'inherit'],
    });
    const server = `http://127.0.0.1:${port}`;
    for (let i = 0; i < 100; i += 1) {
      try {
        const answer = await fetch(`${server}/status`);
        if (answer.ok) break;
      } catch {
        // not listening yet
      }
      await new Promise((wait) => setTimeout(wait, 100));
    }
    try {
      const driver = await new Builder()
        .usingServer(server)
        .forBrowser('Velmo Interview AI')
        .withCapabilities({
          browserName: 'Velmo Interview AI',
          'webkitgtk:browserOptions': { binary, args: ['--automation'] },
        })
        .build();
      return new DesktopSession(driver, driverProcess, home);
    } catch (error) {
      driverProcess.kill();
      throw error;
    }
  }

  /** Runs `body` as an async function in the page and returns what it returns. */
  run<T>(body: string): Promise<T> {
    return this.driver.executeAsyncScript<T>(
      `const done = arguments[arguments.length - 1];
       (async () => { ${body} })().then(done, (error) => done({ error: String(error) }));`,
    );
  }

  /** Ends the session and the app with it, whatever windows it still has open. */
  async close(): Promise<void> {
    // Quitting closes the app's window; an app that already ended makes quit fail, which must
    // not hide what the test found.
    await this.driver.quit().catch(() => undefined);
    this.process.kill();
    await endApp(this.home);
  }
}
