import { type ChildProcess, execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import {
  type Browser,
  type BrowserContext,
  type BrowserContextOptions,
  chromium,
  type Page,
} from 'playwright-core';

export const webDir = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const repoDir = resolve(webDir, '..');

/** The service binary: $VELMO_ASSISTANT, else the newest build folder's. */
export function findAssistant(): string | null {
  const fromEnv = process.env.VELMO_ASSISTANT;
  if (fromEnv) return existsSync(fromEnv) ? fromEnv : null;
  const candidates = execFileSync('sh', [
    '-c',
    `ls -d ${repoDir}/build*/assistant/velmo-assistant 2>/dev/null || true`,
  ])
    .toString()
    .split('\n')
    .filter((path) => path && existsSync(path));
  candidates.sort((a, b) => statSync(b).mtimeMs - statSync(a).mtimeMs);
  return candidates[0] ?? null;
}

export function findChromium(): string | null {
  const fromEnv = process.env.VELMO_CHROMIUM;
  if (fromEnv) return existsSync(fromEnv) ? fromEnv : null;
  try {
    return (
      execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser']).toString().trim() ||
      null
    );
  } catch {
    return null;
  }
}

export function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      probe.close(() => done(typeof address === 'object' && address ? address.port : 0));
    });
  });
}

/**
 * Builds the front end for a service at `origin`, which is also its web site (the connect page)
 * and serves the guide's media.
 */
export function buildFrontEnd(origin: string, outDir: string): void {
  execFileSync('npx', ['vite', 'build', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'error'], {
    cwd: webDir,
    // Vitest's own NODE_ENV ("test") would make this React's development build, several times
    // slower than the one users get.
    env: {
      ...process.env,
      NODE_ENV: 'production',
      VITE_API_ORIGIN: origin,
      VITE_SITE_ORIGIN: origin,
      VITE_VIDEO_ORIGIN: origin,
      VITE_PUBLIC_URL: origin,
    },
    stdio: 'inherit',
  });
}

export interface RunningService {
  origin: string;
  /** Its data folder (the database, saved report pictures), removed when it stops. */
  dataDir: string;
  email: string;
  password: string;
  pid: number;
  /** Ends the service and removes its data folder. */
  stop(): void;
  /** Ends the service and keeps its data folder, for `restart`; settles with its exit status. */
  halt(): Promise<number | null>;
  /** Starts the service again on the same port with the same data. */
  restart(): Promise<RunningService>;
  /** Everything it has printed so far, for a failure's message. */
  output(): string;
}

/**
 * Starts velmo-assistant serving `webRoot` with a fresh data folder, or with `dataDir` when
 * given, and any further options; resolves once it listens.
 */
export function startService(
  binary: string,
  port: number,
  webRoot: string,
  dataDir = mkdtempSync(join(tmpdir(), 'velmo-e2e-data-')),
  more: string[] = [],
): Promise<RunningService> {
  const child: ChildProcess = spawn(
    binary,
    ['--host', '127.0.0.1', '--port', String(port), '--data-dir', dataDir, '--web-root', webRoot, ...more],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  const ended = new Promise<number | null>((settle) => child.once('exit', (code) => settle(code)));
  const stop = () => {
    child.kill('SIGTERM');
    rmSync(dataDir, { recursive: true, force: true });
  };
  const halt = () => {
    child.kill('SIGTERM');
    return ended;
  };
  const restart = () => startService(binary, port, webRoot, dataDir, more);
  return new Promise((done, fail) => {
    let said = '';
    const timer = setTimeout(() => {
      stop();
      fail(new Error(`velmo-assistant did not start within 20 s. It said:\n${said}`));
    }, 20_000);
    const hear = (chunk: Buffer) => {
      said += chunk.toString();
      const demo = /demo account (\S+?)[;,] (?:its )?password (?:is )?in (\S+)/.exec(said);
      if (!/listening on/.test(said) || !demo) return;
      clearTimeout(timer);
      done({
        origin: `http://127.0.0.1:${port}`,
        dataDir,
        email: demo[1],
        password: readFileSync(demo[2], 'utf8').trim(),
        pid: child.pid ?? 0,
        stop,
        halt,
        restart,
        output: () => said,
      });
    };
    child.stdout?.on('data', hear);
    child.stderr?.on('data', hear);
    child.once('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`velmo-assistant ended (${code}) before it listened. It said:\n${said}`));
    });
  });
}

/** Signs in to the service's API as the demo account. */
export async function apiToken(service: RunningService): Promise<string> {
  const login = await fetch(`${service.origin}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: service.email, password: service.password }),
  });
  const { tokens } = (await login.json()) as { tokens: { access_token: string } };
  return tokens.access_token;
}

/** A new interview session of the demo account, made through the service's own API. */
export async function newSession(service: RunningService, title: string): Promise<string> {
  const created = await fetch(`${service.origin}/api/v1/velmo/console/sessions`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${await apiToken(service)}` },
    body: JSON.stringify({ title, mode: 'non-coding', language: 'en', client: 'web' }),
  });
  if (created.status !== 201) throw new Error(`The service did not create a session (${created.status}).`);
  const { session } = (await created.json()) as { session: { id: number } };
  return String(session.id);
}

/** Why the web app's end-to-end tests cannot run on this machine, or '' when they can. */
export function webAppMissing(): string {
  if (!findAssistant()) return 'velmo-assistant is not built (build it, or set VELMO_ASSISTANT to its path)';
  if (!findChromium())
    return 'Chromium is not installed (apt-get install chromium, or set VELMO_CHROMIUM to its path)';
  return '';
}

export interface WebAppUnderTest {
  service: RunningService;
  browser: Browser;
  context: BrowserContext;
  stop(): Promise<void>;
}

/**
 * The web app as a user meets it: built for a fresh velmo-assistant on a free port, which serves
 * it, and headless Chromium with a new browser context pointed at it.
 */
export async function startWebApp(options: {
  chromiumArgs?: string[];
  context?: BrowserContextOptions;
  serviceArgs?: string[];
}): Promise<WebAppUnderTest> {
  const port = await freePort();
  const buildDir = mkdtempSync(join(tmpdir(), 'velmo-e2e-web-'));
  buildFrontEnd(`http://127.0.0.1:${port}`, join(buildDir, 'dist'));
  const service = await startService(
    findAssistant()!,
    port,
    join(buildDir, 'dist'),
    undefined,
    options.serviceArgs,
  );
  const browser = await chromium.launch({
    executablePath: findChromium()!,
    headless: true,
    args: [
      '--headless',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...(options.chromiumArgs ?? []),
    ],
  });
  const context = await browser.newContext({ baseURL: service.origin, ...options.context });
  return {
    service,
    browser,
    context,
    async stop() {
      await browser.close();
      service.stop();
      rmSync(buildDir, { recursive: true, force: true });
    },
  };
}

/**
 * Signs in as a user does in a fresh browser: the app sends the page to the service's connect
 * page on its own, the user signs in there and comes back to the dashboard.
 */
export async function signInThroughConnectPage(page: Page, service: RunningService): Promise<void> {
  await page.goto('/');
  await page.waitForURL(/\/velmo\/connect\?redirect_uri=/);
  await page.fill('#email', service.email);
  await page.fill('#password', service.password);
  await page.click('button[type=submit]');
  await page.waitForURL(/\/dashboard$/);
}
