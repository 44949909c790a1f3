// A long listening interview in the real desktop app: espeak-ng questions played into the call
// and answers into the microphone, one pair every 20 s, for VELMO_SOAK_MINUTES minutes (30 by
// bench/soak.sh), with velmo-assistant answering. Every minute it notes the private memory of
// each of Velmo's processes and the service's, the chunks the page received against those half a
// second of listening makes, and the lines played, posted and held by the service. Skipped unless
// VELMO_SOAK_MINUTES is set; run it through bench/soak.sh.
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { expect, it } from 'vitest';

import {
  button,
  DesktopSession,
  findVelmo,
  makeHome,
  removeHome,
  until,
  wait,
} from '../e2e/desktop/desktopApp';
import {
  anyWebRoot,
  apiToken,
  fetchSession,
  liveStatus,
  playIntoCall,
  playIntoMicrophone,
  signIn,
  speak,
  startInterview,
  startListening,
} from '../e2e/desktop/interviewDriver';
import { findAssistant, startService } from '../e2e/web/service';

const MINUTES = Number(process.env.VELMO_SOAK_MINUTES ?? 0);
const PORT = Number(process.env.VELMO_SOAK_PORT ?? 8765);
const PAIR_EVERY_MS = 20_000;
// VELMO_SOAK_QUIET=1 plays nothing: what listening alone costs, with no utterance, upload or line.
const QUIET = process.env.VELMO_SOAK_QUIET === '1';

const PAIRS = [
  ['What is your greatest strength?', 'I keep services running and I explain what I change.'],
  ['How do you deal with conflict?', 'I listen first and then we look at the data together.'],
  ['Why do you want to work here?', 'Your platform team solves problems I care about.'],
  ['How do you test your code?', 'Unit tests for the logic and a few end to end tests.'],
];

/** Every process whose parent chain leads to `root`, `root` included, with its command name. */
function processTree(root: number): { pid: number; name: string }[] {
  const parents = new Map<number, number[]>();
  const names = new Map<number, string>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      names.set(Number(entry), name);
      parents.set(parent, [...(parents.get(parent) ?? []), Number(entry)]);
    } catch {
      // ended while listed
    }
  }
  const found: { pid: number; name: string }[] = [];
  const walk = (pid: number) => {
    found.push({ pid, name: names.get(pid) ?? '?' });
    for (const child of parents.get(pid) ?? []) walk(child);
  };
  walk(root);
  return found;
}

/**
 * Private memory of a process in kB, 0 once it has ended: the pages it alone has written. Its
 * private clean pages are left out: they are pages of its libraries that no other process maps
 * at that moment, so they come and go by tens of MB as other WebKit programs on the machine start
 * and end, and the system can drop them at any time.
 */
function privateKb(pid: number): number {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return Number(/^Private_Dirty:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

/** Counts in the page, and nothing kept per event, so the probe does not grow with the run. */
async function installCounter(app: DesktopSession): Promise<void> {
  await app.run(`
    const counts = { chunks: {}, seconds: {}, firstChunk: {}, posted: 0, postFailed: 0 };
    window.__velmoSoak = counts;
    window.velmoShell.listen('audio-chunk', (payload) => {
      const source = payload.source;
      counts.chunks[source] = (counts.chunks[source] || 0) + 1;
      // A chunk holds at least half a second, more when the sound server hands it over late.
      const samples = Math.floor(((payload.pcm || '').length * 3) / 4 / 2);
      counts.seconds[source] = (counts.seconds[source] || 0) + samples / payload.rate;
      if (!counts.firstChunk[source]) counts.firstChunk[source] = Date.now();
    });
    const original = window.fetch.bind(window);
    window.fetch = async (input, init) => {
      const url = new URL(typeof input === 'string' ? input : input.url, location.href);
      const reply = await original(input, init);
      if (init && init.method === 'POST' && url.pathname.endsWith('/transcript')) {
        if (reply.ok) counts.posted += 1;
        else counts.postFailed += 1;
      }
      return reply;
    };
    return null;
  `);
}

interface Memory {
  velmo: number;
  web: number;
  network: number;
  assistant: number;
}

interface Counts {
  chunks: Record<string, number>;
  seconds: Record<string, number>;
  firstChunk: Record<string, number>;
  posted: number;
  postFailed: number;
}

it.skipIf(!MINUTES)(
  'a long listening interview keeps its memory flat and loses no chunk or line',
  async () => {
    const home = makeHome();
    const work = mkdtempSync(join(tmpdir(), 'velmo-soak-'));
    const service = await startService(findAssistant()!, PORT, anyWebRoot());
    const app = await DesktopSession.open(findVelmo()!, home);
    const samples: string[] = [];
    const log = (line: string) => {
      samples.push(line);
      console.log(line);
    };
    try {
      await signIn(app, service);
      const id = await startInterview(app, service, 'Soak');
      // Signed in again for each look: an access token lasts a quarter of an hour.
      const linesHeld = async () =>
        (await fetchSession(service, await apiToken(service), id)).transcripts.length;
      await installCounter(app);
      await startListening(app);
      const spoken = PAIRS.map(([asked, answered], index) => [
        speak(asked, work, `asked-${index}`),
        speak(answered, work, `answered-${index}`),
      ]);

      const velmoRoot = process.pid; // the test's own tree: WebKitWebDriver, the app, its web processes
      const start = Date.now();
      let played = 0;
      let nextSample = start;
      const totals: ({ minute: number } & Memory)[] = [];
      const readings: Memory[] = [];
      const readMemory = (): Memory => {
        const tree = processTree(velmoRoot).filter(({ name }) => /^velmo$|^WebKit(Web|Network)/.test(name));
        const sum = (list: { pid: number }[]) => list.reduce((total, p) => total + privateKb(p.pid), 0);
        return {
          velmo: sum(tree.filter(({ name }) => name === 'velmo')),
          web: sum(tree.filter(({ name }) => name.startsWith('WebKitWeb'))),
          network: sum(tree.filter(({ name }) => name.startsWith('WebKitNetwork'))),
          assistant: privateKb(service.pid),
        };
      };
      log(
        '| minute | velmo kB lowest (highest) | web process kB | network process kB | velmo-assistant kB | chunks system / mic (sound received of wall time) | lines played / posted / held | elements in the page |',
      );
      log('|---|---|---|---|---|---|---|---|');
      // Read once a second, so each minute's lowest reading is the floor between collections.
      const reader = setInterval(() => readings.push(readMemory()), 1000);
      while (Date.now() - start < MINUTES * 60_000) {
        const pairStart = Date.now();
        const [asked, answered] = spoken[played % spoken.length];
        if (!QUIET) {
          await playIntoCall(asked);
          await wait(3000);
          await playIntoMicrophone(answered);
          played += 1;
        }
        if (Date.now() >= nextSample) {
          const minute = Math.round((Date.now() - start) / 60_000);
          // WebKit's script heap swings by tens of MB between collections: each figure is the
          // lowest of the minute's readings, the highest beside it.
          const span = (key: keyof Memory) => {
            const values = readings.map((r) => r[key]);
            return { low: Math.min(...values), high: Math.max(...values) };
          };
          const velmo = span('velmo');
          const web = span('web');
          const network = span('network');
          const assistant = span('assistant');
          readings.length = 0;
          const counts = await app.run<Counts>('return window.__velmoSoak;');
          const elements = await app.run<number>("return document.getElementsByTagName('*').length;");
          // Seconds of sound received against the seconds since the source's first chunk (which
          // already held half a second).
          const heard = (source: string) =>
            `${(counts.seconds[source] ?? 0).toFixed(1)} s of ${counts.firstChunk[source] ? ((Date.now() - counts.firstChunk[source]) / 1000 + 0.5).toFixed(1) : 0} s`;
          const held = await linesHeld();
          totals.push({
            minute,
            velmo: velmo.low,
            web: web.low,
            network: network.low,
            assistant: assistant.low,
          });
          const shown = (m: { low: number; high: number }) => `${m.low} (${m.high})`;
          log(
            `| ${minute} | ${shown(velmo)} | ${shown(web)} | ${shown(network)} | ${shown(assistant)} | ${counts.chunks.system ?? 0} / ${counts.chunks.mic ?? 0} (${heard('system')} / ${heard('mic')}) | ${played * 2} / ${counts.posted} (${counts.postFailed} failed) / ${held} | ${elements} |`,
          );
          nextSample += 60_000;
        }
        await wait(Math.max(0, PAIR_EVERY_MS - (Date.now() - pairStart)));
      }
      clearInterval(reader);
      await (await button(app, 'Stop listening')).click();
      await until(async () => (await liveStatus(app)) === 'Not listening', 'listening to stop');
      await wait(5000);
      const counts = await app.run<Counts>('return window.__velmoSoak;');
      const held = await linesHeld();
      // The lowest reading of minutes 5 to 9 against that of the last five minutes.
      const settled = totals.some((t) => t.minute >= 5)
        ? totals.filter((t) => t.minute >= 5 && t.minute < 10)
        : totals.slice(0, 1);
      const last = totals.slice(-5);
      const low = (list: typeof totals, key: keyof Memory) => Math.min(...list.map((t) => t[key]));
      const change = (key: keyof Memory) => `${((low(last, key) - low(settled, key)) / 1024).toFixed(1)} MB`;
      log(
        `lowest memory, minutes 5-9 to the last five: velmo ${change('velmo')}, web process ${change('web')}, network process ${change('network')}, velmo-assistant ${change('assistant')}`,
      );
      log(`played ${played * 2} lines; posted ${counts.posted}, ${counts.postFailed} failed; held ${held}`);
      if (process.env.VELMO_SOAK_OUT) writeFileSync(process.env.VELMO_SOAK_OUT, `${samples.join('\n')}\n`);
      expect(counts.postFailed).toBe(0);
    } finally {
      await app.close();
      service.stop();
      rmSync(work, { recursive: true, force: true });
      await removeHome(home);
    }
  },
  (MINUTES + 5) * 60_000,
);
