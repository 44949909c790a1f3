// Drives the real desktop app through WebKitWebDriver, which starts it with --automation.
import { type ChildProcess, execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Builder, type WebDriver } from 'selenium-webdriver';

import { freePort } from '../web/service';

const repoDir = resolve(dirname(fileURLToPath(import.meta.url)), '../../..');

/** The app: $VELMO_BINARY, else build/shell/velmo. Null when it has not been built. */
export function findVelmo(): string | null {
  const path = process.env.VELMO_BINARY || join(repoDir, 'build/shell/velmo');
  return existsSync(path) ? path : null;
}

export function hasWebDriver(): boolean {
  try {
    execFileSync('sh', ['-c', 'command -v WebKitWebDriver']);
    return Boolean(process.env.DISPLAY);
  } catch {
    return false;
  }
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

export class DesktopSession {
  private constructor(
    readonly driver: WebDriver,
    private readonly process: ChildProcess,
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
      return new DesktopSession(driver, driverProcess);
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

  async close(): Promise<void> {
    // Quitting closes the app's window; an app that already ended makes quit fail, which must
    // not hide what the test found.
    await this.driver.quit().catch(() => undefined);
    this.process.kill();
  }
}
