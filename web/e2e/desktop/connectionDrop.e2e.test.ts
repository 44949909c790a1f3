// velmo-assistant goes away in the middle of an interview in the real desktop app: two questions
// spoken into the call while it is down wait in the console, and once it is started again they
// reach the transcript in the order they were asked, once each, and are answered in the console
// and in the floating panel.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { skipWhenMissing } from '../missingParts';
import { findAssistant, type RunningService, startService } from '../web/service';
import { DesktopSession, findVelmo, makeHome } from './desktopApp';
import {
  anyWebRoot,
  apiToken,
  button,
  fetchSession,
  installProbe,
  interviewMissing,
  keepFeedsAwake,
  liveStatus,
  pictureShowing,
  playIntoCall,
  readProbe,
  recordingStreams,
  regionText,
  removeHome,
  SERVICE_PORT,
  signIn,
  speak,
  startInterview,
  until,
  untilCaptureSends,
  windowsNamed,
} from './interviewDriver';

function ocrMissing(): string {
  try {
    execFileSync('sh', ['-c', 'command -v tesseract']);
    return '';
  } catch {
    return 'tesseract, which reads the panel back, is missing (apt-get install tesseract-ocr)';
  }
}

const skip = skipWhenMissing(
  'desktop connection-drop end-to-end test',
  (await interviewMissing()) || ocrMissing(),
);

// Two questions PocketSphinx hears as questions in espeak-ng's voice, each told by its own words.
const ASKED = [
  { said: 'What is your greatest strength?', words: /\b(greatest|strength)\b/i },
  { said: 'How do you deal with conflict?', words: /\b(deal|conflict)\b/i },
];

const pageText = (app: DesktopSession) => app.run<string>('return document.body.innerText;');

describe.skipIf(skip)('the desktop app while velmo-assistant is down', () => {
  const home = makeHome();
  const work = mkdtempSync(join(tmpdir(), 'velmo-drop-e2e-'));
  let service: RunningService;
  let app: DesktopSession;
  let stopFeeds = () => {};

  beforeAll(async () => {
    stopFeeds = keepFeedsAwake();
    service = await startService(findAssistant()!, SERVICE_PORT, anyWebRoot());
    app = await DesktopSession.open(findVelmo()!, home);
  });

  afterAll(async () => {
    await app?.close();
    service?.stop();
    stopFeeds();
    rmSync(work, { recursive: true, force: true });
    await removeHome(home);
  });

  it('keeps two questions asked while it is down and sends them, in order and once each, when it is back', async () => {
    await signIn(app, service);
    const id = await startInterview(app, service, 'Connection drop');
    await installProbe(app);
    await (await button(app, 'Floating panel')).click();
    await until(async () => windowsNamed('^Velmo answers$')[0], 'the panel window');

    const streamsBefore = recordingStreams();
    await (await button(app, 'Start listening')).click();
    await until(async () => (await liveStatus(app)) === 'Hearing the call and you', 'the call to be heard');
    await until(async () => recordingStreams() === streamsBefore + 2, 'two recording streams');
    await untilCaptureSends(app);

    await service.halt();
    for (const [index, question] of ASKED.entries()) {
      await playIntoCall(speak(question.said, work, `asked-${index}`));
      // Each question ends with its pause, and waits, before the next is asked.
      const waiting = index === 0 ? '1 line' : `${index + 1} lines`;
      await until(
        async () => new RegExp(`\\b${waiting} waiting for the connection\\b`).test(await pageText(app)),
        `the console to say that ${waiting} wait`,
        15_000,
      );
    }

    service = await service.restart();
    const token = await apiToken(service);
    const answers = await until(async () => {
      const text = await regionText(app, 'Answers');
      return ASKED.every((question) => question.words.test(text)) && text;
    }, 'answers to both questions in the console');
    expect(await pageText(app)).not.toMatch(/waiting for the connection/);

    const seen = await fetchSession(service, token, id);
    const heard = seen.transcripts.filter((line) => line.speaker === 'interviewer');
    expect(heard).toHaveLength(2);
    heard.forEach((line, index) => expect(line.message).toMatch(ASKED[index].words));
    expect(heard.every((line) => line.is_question)).toBe(true);
    expect(seen.answers.map((answer) => answer.question)).toEqual(
      expect.arrayContaining(heard.map((line) => line.message)),
    );
    expect(seen.answers).toHaveLength(2);
    for (const answer of seen.answers) expect(answers).toContain(answer.answer.split('\n')[0].trim());

    // The console's broadcast told the panel of the newest answer, and the panel shows it.
    const told = (await readProbe(app)).announced.filter((entry) => entry.sessionId === id);
    expect(told.at(-1)?.question).toBe(heard[1].message);
    // Read back with OCR, which runs words together now and then: compared by letters alone.
    // The panel finds the service again at its next poll.
    const letters = (text: string) => text.toLowerCase().replace(/[^a-z]/g, '');
    const newest = letters(heard[1].message).slice(0, 10);
    const read = await pictureShowing(
      '^Velmo answers$',
      join(work, 'panel.png'),
      (path) =>
        letters(
          execFileSync('tesseract', [path, '-', '--psm', '6'], {
            stdio: ['ignore', 'pipe', 'ignore'],
          }).toString(),
        ),
      (text) => text.includes(newest),
    );
    expect(read).toContain(newest);
  });
});
