// From the end of a spoken question to its answer on screen, in the real desktop app with
// velmo-assistant: ten espeak-ng questions played into the call, each timed through its parts by
// the probe in the page. Run under the X and sound harnesses:
//
//   scripts/with-xvfb.sh scripts/pulse-harness.sh bash -c \
//     'cd web && npx vitest run --config bench/vitest.bench.config.ts questionToAnswer'
//
// with VELMO_BINARY and VELMO_ASSISTANT set to a full build's binaries, and VELMO_BEFORE_BUILD to
// the build folder of another version, whose ten questions then go first, for figures side by side.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { expect, it } from 'vitest';

import { DesktopSession, findVelmo, makeHome, removeHome, until } from '../e2e/desktop/desktopApp';
import {
  anyWebRoot,
  installProbe,
  interviewMissing,
  keepFeedsAwake,
  playIntoCall,
  type ProbeRecord,
  readProbe,
  SERVICE_PORT,
  signIn,
  speak,
  startInterview,
  startListening,
  timeUploadAlone,
} from '../e2e/desktop/interviewDriver';
import { findAssistant, startService } from '../e2e/web/service';

// Questions the speech model takes as questions (an interrogative first) in espeak-ng's voice.
const QUESTIONS = [
  'What is your greatest strength?',
  'What is your biggest weakness?',
  'How do you deal with conflict?',
  'How would your friends describe you?',
  'Where do you see yourself in five years?',
  'Why did you leave your last job?',
  'Why do you want to work here?',
  'What is your biggest achievement?',
  'How do you handle a difficult deadline?',
  'How do you test your code?',
];

interface Parts {
  asked: string;
  heard: string;
  total: number;
  fromLastVoiced: number;
  toTranscription: number;
  lastVoicedToTranscription: number;
  upload: number;
  transcription: number;
  afterTranscription: number;
  post: number;
  answer: number;
  render: number;
  panel: number;
  poll: number;
}

const PARTS: [keyof Omit<Parts, 'asked' | 'heard'>, string][] = [
  ['total', '**end of speech to answer in the console**'],
  ['fromLastVoiced', 'last voiced chunk arrived to answer in the console'],
  ['toTranscription', 'end of speech to the start of the transcription that is used'],
  ['lastVoicedToTranscription', '  of which: last voiced chunk arrived to that start'],
  ['upload', 'upload of the WAV (same bytes to a missing session)'],
  ['transcription', 'transcription (transcribe call less the upload)'],
  ['afterTranscription', "transcription's end to the post (the rest of the pause rule)"],
  ['post', 'transcript post, answer written inside it'],
  ['answer', '  of which: the answer (post less a post without one)'],
  ['render', 'post reply to the answer card on screen'],
  ['panel', 'post reply to the "answer-ready" broadcast heard in a window'],
  ['poll', "post reply to the end of the next 2 s poll (the panel's wait without it)"],
];

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/** Times one post of a line that is no question, so nothing is answered: the post alone. */
function timePostAlone(app: DesktopSession): Promise<number> {
  return app.run(`
    const form = window.__velmoProbe.forms[window.__velmoProbe.forms.length - 1];
    const url = form.url.replace(/\\/transcribe$/, '/transcript');
    const headers = { ...form.headers, 'Content-Type': 'application/json' };
    const start = performance.now();
    const reply = await fetch(url, {
      method: 'POST',
      headers,
      body: JSON.stringify({ speaker: 'user', text: 'okay thanks', answer: 'auto' }),
    });
    await reply.text();
    return performance.now() - start;
  `);
}

/** The post of the line spoken up to `spokenEnd`, once its reply has come. */
function postOf(probe: ProbeRecord, spokenEnd: number) {
  return probe.requests.find(
    (r) => r.method === 'POST' && r.path.endsWith('/transcript') && r.start >= spokenEnd - 500 && r.end > 0,
  );
}

/** Whether the console's first poll of the session after that post has come back. */
function pollAfterPost(probe: ProbeRecord, spokenEnd: number): boolean {
  const post = postOf(probe, spokenEnd);
  return Boolean(
    post &&
    probe.requests.some(
      (r) => r.method === 'GET' && /\/sessions\/[^/]+$/.test(r.path) && r.start >= post.end && r.end > 0,
    ),
  );
}

function partsOf(
  probe: ProbeRecord,
  spokenEnd: number,
  shown: { at: number; question: string },
): Omit<Parts, 'asked' | 'upload' | 'transcription' | 'answer'> & { transcribeMs: number; postMs: number } {
  const post = postOf(probe, spokenEnd)!;
  // An early transcription starts at the first quiet chunk; the one used is the last before the post.
  const transcribe = probe.requests
    .filter((r) => r.path.endsWith('/transcribe') && r.start >= spokenEnd - 500 && r.end <= post.start)
    .pop()!;
  const poll = probe.requests.find(
    (r) => r.method === 'GET' && /\/sessions\/[^/]+$/.test(r.path) && r.start >= post.end,
  );
  const told = probe.announced.find((entry) => entry.at >= post.end);
  const voiced = probe.chunks.filter(
    (c) => c.source === 'system' && c.rms > 0.01 && c.at <= transcribe.start,
  );
  const lastVoiced = voiced[voiced.length - 1];
  return {
    heard: shown.question,
    total: shown.at - spokenEnd,
    fromLastVoiced: shown.at - lastVoiced.at,
    toTranscription: transcribe.start - spokenEnd,
    lastVoicedToTranscription: transcribe.start - lastVoiced.at,
    transcribeMs: transcribe.end - transcribe.start,
    afterTranscription: post.start - transcribe.end,
    postMs: post.end - post.start,
    post: post.end - post.start,
    render: shown.at - post.end,
    panel: told ? told.at - post.end : NaN,
    poll: poll ? poll.end - post.end : NaN,
  };
}

interface Build {
  name: string;
  velmo: string;
  assistant: string;
}

/** The builds to compare: the one under test, and the one of $VELMO_BEFORE_BUILD when set. */
function builds(): Build[] {
  const now = { name: 'now', velmo: findVelmo()!, assistant: findAssistant()! };
  const before = process.env.VELMO_BEFORE_BUILD;
  if (!before) return [now];
  return [
    {
      name: 'before',
      velmo: join(before, 'shell/velmo'),
      assistant: join(before, 'assistant/velmo-assistant'),
    },
    now,
  ];
}

/** Ten questions in one build of the app with its own velmo-assistant. */
async function measure(build: Build): Promise<{ rows: Parts[]; missed: string[] }> {
  const home = makeHome();
  const work = mkdtempSync(join(tmpdir(), 'velmo-bench-q2a-'));
  const stopFeeds = keepFeedsAwake();
  const service = await startService(build.assistant, SERVICE_PORT, anyWebRoot());
  const app = await DesktopSession.open(build.velmo, home);
  try {
    await signIn(app, service);
    await startInterview(app, service, 'Question to answer');
    await installProbe(app);
    await startListening(app);

    const rows: Parts[] = [];
    const missed: string[] = [];
    for (const [index, question] of QUESTIONS.entries()) {
      const before = (await readProbe(app)).latest.length;
      const spokenEnd = await playIntoCall(speak(question, work, `q${index}`));
      const shown = await until(
        async () => (await readProbe(app)).latest.slice(before).find((change) => change.question),
        'the answer card',
        15_000,
      ).catch(() => undefined);
      if (!shown) {
        missed.push(question);
        continue;
      }
      // The poll's figure, when the console polls at all.
      await until(async () => pollAfterPost(await readProbe(app), spokenEnd), 'the next poll', 5_000).catch(
        () => undefined,
      );
      const probe = await readProbe(app);
      const measured = partsOf(probe, spokenEnd, shown);
      const upload = await timeUploadAlone(app);
      const postAlone = await timePostAlone(app);
      rows.push({
        asked: question,
        ...measured,
        upload,
        transcription: measured.transcribeMs - upload,
        answer: measured.postMs - postAlone,
      });
      // The next question after a quiet chunk of the call, heard after all of this one's work.
      const measuredAt = Date.now();
      await until(
        async () => (await readProbe(app)).chunks.some((c) => c.source === 'system' && c.at > measuredAt),
        'a chunk of the call after the measurements',
      );
    }
    return { rows, missed };
  } finally {
    await app.close();
    service.stop();
    stopFeeds();
    rmSync(work, { recursive: true, force: true });
    await removeHome(home);
  }
}

const why = await interviewMissing();

it.skipIf(why !== '')(
  `question to answer in the desktop app${why ? ` (skipped: ${why})` : ''}`,
  async () => {
    const runs: { build: Build; rows: Parts[]; missed: string[] }[] = [];
    for (const build of builds()) runs.push({ build, ...(await measure(build)) });

    const show = (v: number) => (Number.isNaN(v) ? '–' : Math.round(v).toString());
    const stats = (rows: Parts[], key: keyof Omit<Parts, 'asked' | 'heard'>) => {
      const values = rows.map((row) => row[key]).filter((v) => !Number.isNaN(v));
      return values.length === 0
        ? '– | –'
        : `${show(median(values))} | ${show(Math.min(...values))}–${show(Math.max(...values))}`;
    };
    const lines = [
      `| Part (ms) | ${runs.map(({ build }) => `${build.name} median | ${build.name} range`).join(' | ')} |`,
      `|---|${runs.map(() => '---|---').join('|')}|`,
      ...PARTS.map(
        ([key, label]) => `| ${label} | ${runs.map(({ rows }) => stats(rows, key)).join(' | ')} |`,
      ),
    ];
    console.log(
      [
        ...runs.flatMap(({ build, rows, missed }) => [
          `${build.name}: ${rows.length} of ${QUESTIONS.length} questions answered${missed.length ? `; not taken as questions: ${missed.join(' / ')}` : ''}`,
          ...rows.map((row) => `  ${row.asked} -> "${row.heard}": ${Math.round(row.total)} ms`),
        ]),
        ...lines,
      ].join('\n'),
    );
    for (const { rows } of runs) expect(rows.length).toBeGreaterThanOrEqual(5);
  },
  900_000,
);
