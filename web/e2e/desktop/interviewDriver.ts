// One interview in the real desktop app: velmo-assistant on the app's fixed service port, a
// spoken question played into the call through the private PulseAudio daemon, and a probe in
// the page that notes when the app heard, uploaded, posted and showed things; and desktopSuite,
// the set-up every desktop end-to-end suite shares. Used by those suites and the benchmarks.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { By, until as webUntil } from 'selenium-webdriver';
import { afterAll, beforeAll } from 'vitest';

import {
  apiToken,
  findAssistant,
  newSession,
  type RunningService,
  startService,
  webDir,
} from '../web/service';

export { apiToken };
import {
  appMissing,
  button,
  DesktopSession,
  findVelmo,
  hasCommand,
  makeHome,
  PANEL_WINDOW,
  pictureShowing,
  removeHome,
  until,
  windowsNamed,
} from './desktopApp';

/** The desktop build calls the service here; the origin is fixed when the front end is built. */
export const SERVICE_PORT = 8765;

/** Whether a program listens on `port` at `host`. */
function listening(port: number, host: string): Promise<boolean> {
  // Connecting, not binding: the connections a service that just ended leaves waiting on its port
  // make a bind fail without anybody listening there.
  return new Promise((done) => {
    const socket = connect({ port, host });
    socket.once('connect', () => {
      socket.destroy();
      done(true);
    });
    socket.once('error', () => done(false));
  });
}

/**
 * Why the app and velmo-assistant cannot be run together on this machine, or '' when they can:
 * the app must find the service on its fixed port.
 */
export async function serviceMissing(): Promise<string> {
  const app = appMissing();
  if (app) return app;
  if (!findAssistant()) return 'velmo-assistant is not built (set VELMO_ASSISTANT to its path)';
  if ((await listening(SERVICE_PORT, '127.0.0.1')) || (await listening(SERVICE_PORT, '::1'))) {
    return `port ${SERVICE_PORT}, where the desktop build looks for velmo-assistant, is taken by another program`;
  }
  return '';
}

/** Why an interview cannot be held on this machine, or '' when everything it needs is here. */
export async function interviewMissing(): Promise<string> {
  const service = await serviceMissing();
  if (service) return service;
  if (!process.env.PULSE_SERVER) return 'no sound server (run under scripts/pulse-harness.sh)';
  if (!['espeak-ng', 'paplay', 'pacat', 'pactl'].every(hasCommand)) {
    return 'espeak-ng, paplay, pacat or pactl is missing (apt-get install espeak-ng pulseaudio-utils)';
  }
  return '';
}

/** `why` when `command` is not installed, else ''. */
export function commandMissing(command: string, why: string): string {
  return hasCommand(command) ? '' : why;
}

/** A web root for the service: the built web app when there is one, else an empty folder. */
export function anyWebRoot(): string {
  const dist = join(webDir, 'dist');
  return existsSync(join(dist, 'index.html')) ? dist : mkdtempSync(join(tmpdir(), 'velmo-e2e-root-'));
}

export interface SpokenQuestion {
  path: string;
  /** Milliseconds of near silence that espeak-ng leaves after the last word. */
  trailingMs: number;
}

/** Speaks `text` into a WAV file with espeak-ng's American voice. */
export function speak(text: string, dir: string, name: string): SpokenQuestion {
  const path = join(dir, `${name}.wav`);
  execFileSync('espeak-ng', ['-v', 'en-us', '-w', path, text]);
  return { path, trailingMs: trailingSilenceMs(readFileSync(path)) };
}

/**
 * A question spoken by a natural (Piper) voice, from the speech set that
 * bench/speech_accuracy/make-set.sh makes (VELMO_SPEECH_SET, as the test command sets it).
 */
export function naturalQuestion(id: string): SpokenQuestion {
  const path = join(process.env.VELMO_SPEECH_SET ?? '', 'audio', 'clean', `${id}.wav`);
  return { path, trailingMs: trailingSilenceMs(readFileSync(path)) };
}

/** Why the natural-voice questions are not there, or '' when they are. */
export function naturalVoiceMissing(id: string): string {
  const set = process.env.VELMO_SPEECH_SET;
  if (!set)
    return 'no speech set (run bench/speech_accuracy/make-set.sh and set VELMO_SPEECH_SET to its folder)';
  return existsSync(join(set, 'audio', 'clean', `${id}.wav`)) ? '' : `${id}.wav is missing from ${set}`;
}

/** Finds the last loud 10 ms of a mono 16-bit WAV, counting from the end. */
function trailingSilenceMs(wav: Buffer): number {
  let at = 12;
  let rate = 22050;
  while (at + 8 <= wav.length) {
    const id = wav.toString('ascii', at, at + 4);
    const size = wav.readUInt32LE(at + 4);
    if (id === 'fmt ') rate = wav.readUInt32LE(at + 12);
    if (id === 'data') {
      const start = at + 8;
      // espeak-ng streams its WAV and may leave the size at its maximum.
      const end = Math.min(wav.length, start + size);
      const count = Math.floor((end - start) / 2);
      const window = Math.round(rate / 100);
      for (let w = count - window; w >= 0; w -= window) {
        let sum = 0;
        for (let i = 0; i < window; i += 1) {
          const sample = wav.readInt16LE(start + (w + i) * 2) / 32768;
          sum += sample * sample;
        }
        if (Math.sqrt(sum / window) > 0.01) return ((count - w - window) / rate) * 1000;
      }
      return 0;
    }
    at += 8 + size + (size % 2);
  }
  return 0;
}

/** Plays a WAV into the call and resolves with the wall-clock time at which its last word ended. */
export function playIntoCall(question: SpokenQuestion): Promise<number> {
  return playInto(process.env.VELMO_TEST_CALL_SINK || 'velmo_call', question);
}

/** Plays a WAV into what the harness's microphone hears; resolves as `playIntoCall` does. */
export function playIntoMicrophone(question: SpokenQuestion): Promise<number> {
  return playInto(process.env.VELMO_TEST_MIC_FEED || 'velmo_mic_feed', question);
}

function playInto(sink: string, question: SpokenQuestion): Promise<number> {
  return new Promise((done, fail) => {
    const player = spawn('paplay', [`--device=${sink}`, question.path], { stdio: 'inherit' });
    player.once('error', fail);
    // paplay drains the stream before it exits, and a null sink plays in real time.
    player.once('exit', (code) =>
      code === 0
        ? done(Date.now() - question.trailingMs)
        : fail(new Error(`paplay ended with ${code} playing ${question.path}.`)),
    );
  });
}

/**
 * Keeps both feeds playing silence at a low latency until the returned function is called. An
 * idle null sink sleeps in blocks of up to 2 s, so a recording that starts on it hears nothing
 * for that long; a sink that always has something to play sends a new recording sound at once.
 */
export function keepFeedsAwake(): () => void {
  const sinks = [
    process.env.VELMO_TEST_CALL_SINK || 'velmo_call',
    process.env.VELMO_TEST_MIC_FEED || 'velmo_mic_feed',
  ];
  const players = sinks.map((sink) =>
    spawn(
      'pacat',
      [
        `--device=${sink}`,
        '--latency-msec=50',
        '--format=s16le',
        '--rate=16000',
        '--channels=1',
        '--raw',
        '/dev/zero',
      ],
      { stdio: 'ignore' },
    ),
  );
  return () => players.forEach((player) => player.kill());
}

/** Recording streams open on the private sound server. */
export function recordingStreams(): number {
  return execFileSync('pactl', ['list', 'short', 'source-outputs'])
    .toString()
    .trim()
    .split('\n')
    .filter(Boolean).length;
}

/** Signs in on the sign-in screen with the demo account, as a user types it. */
export async function signIn(app: DesktopSession, service: RunningService): Promise<void> {
  const email = await app.driver.wait(
    webUntil.elementLocated(By.id('si-email')),
    30_000,
    'no sign-in screen',
  );
  await email.sendKeys(service.email);
  await app.driver.findElement(By.id('si-password')).sendKeys(service.password);
  await app.driver.findElement(By.css('form.ve-signin-form button[type=submit]')).click();
  await app.driver.wait(
    async () => /\/dashboard$/.test(await app.driver.getCurrentUrl()),
    20_000,
    'the dashboard did not open after signing in',
  );
}

/**
 * Starts an interview from the dashboard's New interview form and returns the session's id from
 * the address. A dashboard without that form gets the session from the service's API and opens
 * its console through the app's own router.
 */
export async function startInterview(
  app: DesktopSession,
  service: RunningService,
  title: string,
): Promise<string> {
  const form = await app.driver.wait(webUntil.elementLocated(By.id('ni-title')), 5_000).catch(() => null);
  if (form) {
    await app.driver.findElement(By.id('ni-role')).sendKeys('Platform engineer');
    await form.sendKeys(title);
    await (await button(app, 'Start interview')).click();
  } else {
    const id = await newSession(service, title);
    await app.run(`
      history.pushState({}, '', '/session/${id}');
      dispatchEvent(new PopStateEvent('popstate'));
      return null;
    `);
  }
  await app.driver.wait(
    async () => /\/session\/[^/]+$/.test(await app.driver.getCurrentUrl()),
    20_000,
    'the live session console did not open',
  );
  await app.driver.wait(
    webUntil.elementLocated(
      By.xpath(`//strong[contains(@class,'ve-live-title') and normalize-space(.)='${title}']`),
    ),
    20_000,
    'the console did not show the session',
  );
  return decodeURIComponent((await app.driver.getCurrentUrl()).split('/').pop()!);
}

export async function liveStatus(app: DesktopSession): Promise<string> {
  return (await app.driver.findElement(By.css('[data-testid=live-status]')).getText()).trim();
}

/** What the probe in the page noted, in wall-clock milliseconds. */
export interface ProbeRecord {
  requests: { method: string; path: string; start: number; end: number; status: number }[];
  chunks: { at: number; source: string; rms: number }[];
  /** Each change of the question on the console's latest answer card. */
  latest: { at: number; question: string }[];
  /** Each "answer-ready" broadcast, which every window of the app hears, the panel's too. */
  announced: { at: number; sessionId: string; question: string }[];
}

/**
 * Watches the page: every call to the service, every "audio-chunk" event with its loudness, and
 * each change of the latest answer card. The app itself is left as it is.
 */
export async function installProbe(app: DesktopSession): Promise<void> {
  await app.run(`
    if (window.__velmoProbe) return null;
    const probe = { requests: [], chunks: [], latest: [], forms: [], announced: [] };
    window.__velmoProbe = probe;
    const original = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const url = new URL(typeof input === 'string' ? input : input.url, location.href);
      const entry = { method: (init && init.method) || 'GET', path: url.pathname, start: Date.now(), end: 0, status: 0 };
      probe.requests.push(entry);
      if (init && init.body instanceof FormData && url.pathname.endsWith('/transcribe')) {
        probe.forms.push({ url: url.href, headers: init.headers, body: init.body });
      }
      try {
        const reply = await original(input, init);
        entry.status = reply.status;
        return reply;
      } finally {
        entry.end = Date.now();
      }
    };
    window.velmoShell.listen('audio-chunk', (payload) => {
      const bytes = atob(payload.pcm || '');
      let sum = 0;
      const count = bytes.length >> 1;
      for (let i = 0; i < count; i += 1) {
        let s = bytes.charCodeAt(2 * i) | (bytes.charCodeAt(2 * i + 1) << 8);
        if (s >= 32768) s -= 65536;
        sum += (s / 32768) * (s / 32768);
      }
      probe.chunks.push({ at: Date.now(), source: payload.source, rms: count ? Math.sqrt(sum / count) : 0 });
    });
    window.velmoShell.listen('answer-ready', (payload) => {
      probe.announced.push({
        at: Date.now(),
        sessionId: String(payload.session_id),
        question: (payload.answer && payload.answer.question) || '',
      });
    });
    let shown = '';
    const look = () => {
      const card = document.querySelector('.ve-answer-card-latest .ve-answer-question');
      const question = card ? card.textContent : '';
      if (question !== shown) {
        shown = question;
        probe.latest.push({ at: Date.now(), question });
      }
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
    return null;
  `);
}

export function readProbe(app: DesktopSession): Promise<ProbeRecord> {
  return app.run(`
    const { requests, chunks, latest, announced } = window.__velmoProbe;
    return { requests, chunks, latest, announced };
  `);
}

/**
 * From now on notes in the page which captures ("system", "mic", "test-mic") have sent sound,
 * forgetting those noted before. Keeps one mark a capture, however long it listens.
 */
export async function noteCaptures(app: DesktopSession): Promise<void> {
  await app.run(`
    if (!window.__velmoCaptures) {
      window.velmoShell.listen('audio-chunk', (payload) => { window.__velmoCaptures[payload.source] = true; });
    }
    window.__velmoCaptures = {};
    return null;
  `);
}

/** Whether each of `sources` has sent sound since `noteCaptures`. */
export function capturesSent(app: DesktopSession, sources: string[]): Promise<boolean> {
  return app.run(
    `return ${JSON.stringify(sources)}.every((source) => window.__velmoCaptures[source] === true);`,
  );
}

/**
 * Presses Start listening and waits until the app hears the call and the microphone: the
 * console says so, the sound server holds two recording streams more, and both captures have
 * sent sound (sound played before that would lose its first words). Resolves with the number of
 * recording streams there were before.
 */
export async function startListening(app: DesktopSession): Promise<number> {
  const streamsBefore = recordingStreams();
  await noteCaptures(app);
  await (await button(app, 'Start listening')).click();
  await until(async () => (await liveStatus(app)) === 'Hearing the call and you', 'the call to be heard');
  await until(async () => recordingStreams() === streamsBefore + 2, 'two recording streams');
  await until(() => capturesSent(app, ['system', 'mic']), 'the first sound of both captures');
  return streamsBefore;
}

/** Opens the floating panel from the console and waits for its window. */
export async function openPanel(app: DesktopSession): Promise<string> {
  await (await button(app, 'Floating panel')).click();
  return until(async () => windowsNamed(PANEL_WINDOW)[0], 'the panel window');
}

/** Pictures of the panel into `path` until `shows` accepts one; see `pictureShowing`. */
export function panelShowing<T>(path: string, shows: (path: string) => T, accepted: (seen: T) => boolean) {
  return pictureShowing(PANEL_WINDOW, path, shows, accepted);
}

/** Sends the latest uploaded utterance again, to a session that does not exist: the upload alone. */
export function timeUploadAlone(app: DesktopSession): Promise<number> {
  return app.run(`
    const form = window.__velmoProbe.forms[window.__velmoProbe.forms.length - 1];
    const url = form.url.replace(/\\/sessions\\/[^/]+\\/transcribe$/, '/sessions/0/transcribe');
    const start = performance.now();
    const reply = await fetch(url, { method: 'POST', headers: form.headers, body: form.body });
    await reply.text();
    return performance.now() - start;
  `);
}

/** The text of a region of the console, by its accessible name. */
export function regionText(app: DesktopSession, name: string): Promise<string> {
  return app.run(`
    const region = document.querySelector('section[aria-label="${name}"]');
    return region ? region.innerText : '';
  `);
}

export interface SessionSeen {
  session: { closed_at?: string | null; summary?: string | null; title?: string };
  transcripts: { id: number; speaker: string; message: string; is_question: boolean }[];
  answers: { id: number; question: string; answer: string }[];
}

/** The session as the panel and the console read it from the service. */
export async function fetchSession(service: RunningService, token: string, id: string): Promise<SessionSeen> {
  const reply = await fetch(`${service.origin}/api/v1/velmo/console/sessions/${encodeURIComponent(id)}`, {
    headers: { Authorization: `Bearer ${token}` },
  });
  if (!reply.ok) throw new Error(`The service did not return session ${id} (${reply.status}).`);
  return (await reply.json()) as SessionSeen;
}

/** What a suite of desktop tests runs against; `app` and `service` are there once its set-up ran. */
export interface DesktopSuite {
  app: DesktopSession;
  /** velmo-assistant on the app's port; a test that restarts it puts the new one here. */
  service: RunningService;
  /** The app's user's home. */
  home: string;
  /** A folder for the suite's own files (spoken questions, pictures), removed at the end. */
  work: string;
}

export interface DesktopSuiteOptions {
  /**
   * Keeps the harness's feeds playing silence for the whole suite, so that a recording hears
   * its first sound at once (see `keepFeedsAwake`).
   */
  feedsAwake?: boolean;
  /** Signs in with the demo account once the app has started. */
  signedIn?: boolean;
  /** Runs before the service starts; resolves with further options for velmo-assistant. */
  before?: (suite: Pick<DesktopSuite, 'home' | 'work'>) => string[] | void | Promise<string[] | void>;
  /** Runs after the app and the service have ended. */
  after?: () => void | Promise<void>;
}

/**
 * Sets the current `describe` up with a fresh home for the app, velmo-assistant on the app's
 * port with a fresh database, and the app started through WebKitWebDriver; all of it goes at
 * the end, the app's home last.
 */
export function desktopSuite(options: DesktopSuiteOptions = {}): DesktopSuite {
  const suite = {} as DesktopSuite;
  let stopFeeds = () => {};

  beforeAll(async () => {
    suite.home = makeHome();
    suite.work = mkdtempSync(join(tmpdir(), 'velmo-desktop-e2e-work-'));
    const more = (await options.before?.(suite)) ?? [];
    if (options.feedsAwake) stopFeeds = keepFeedsAwake();
    suite.service = await startService(findAssistant()!, SERVICE_PORT, anyWebRoot(), undefined, more);
    suite.app = await DesktopSession.open(findVelmo()!, suite.home);
    if (options.signedIn) await signIn(suite.app, suite.service);
  });

  afterAll(async () => {
    await suite.app?.close();
    suite.service?.stop();
    stopFeeds();
    await options.after?.();
    if (suite.work) rmSync(suite.work, { recursive: true, force: true });
    if (suite.home) await removeHome(suite.home);
  });

  return suite;
}
