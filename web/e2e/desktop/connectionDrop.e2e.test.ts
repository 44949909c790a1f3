// velmo-assistant goes away in the middle of an interview in the real desktop app: two questions
// spoken into the call while it is down wait in the console, and once it is started again they
// reach the transcript in the order they were asked, once each, and are answered in the console
// and in the floating panel.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

import { describe, expect, it } from 'vitest';

import { skipWhenMissing } from '../missingParts';
import { type DesktopSession, until } from './desktopApp';
import {
  apiToken,
  commandMissing,
  desktopSuite,
  fetchSession,
  installProbe,
  interviewMissing,
  openPanel,
  panelShowing,
  playIntoCall,
  readProbe,
  regionText,
  naturalQuestion,
  naturalVoiceMissing,
  signIn,
  startInterview,
  startListening,
} from './interviewDriver';

const skip = skipWhenMissing(
  'desktop connection-drop end-to-end test',
  (await interviewMissing()) ||
    naturalVoiceMissing('question-en-4') ||
    commandMissing(
      'tesseract',
      'tesseract, which reads the panel back, is missing (apt-get install tesseract-ocr)',
    ),
);

// Two questions spoken by a natural voice (from the speech set), each told by its own words.
const ASKED = [
  { id: 'question-en-4', words: /\b(design|backwards|compatible)\b/i }, // How do you design a REST API ...?
  { id: 'question-en-3', words: /\b(process|thread)\b/i }, // What is the difference between a process and a thread ...?
];

const pageText = (app: DesktopSession) => app.run<string>('return document.body.innerText;');

describe.skipIf(skip)('the desktop app while velmo-assistant is down', () => {
  const desktop = desktopSuite({ feedsAwake: true });

  it('keeps two questions asked while it is down and sends them, in order and once each, when it is back', async () => {
    const { app, work } = desktop;
    let { service } = desktop;
    await signIn(app, service);
    const id = await startInterview(app, service, 'Connection drop');
    await installProbe(app);
    await openPanel(app);
    await startListening(app);

    await service.halt();
    for (const [index, question] of ASKED.entries()) {
      await playIntoCall(naturalQuestion(question.id));
      // Each question ends with its pause, and waits, before the next is asked.
      const waiting = index === 0 ? '1 line' : `${index + 1} lines`;
      await until(
        async () => new RegExp(`\\b${waiting} waiting for the connection\\b`).test(await pageText(app)),
        `the console to say that ${waiting} wait`,
        15_000,
      );
    }

    service = desktop.service = await service.restart();
    const token = await apiToken(service);
    const answers = await until(async () => {
      const text = await regionText(app, 'Answers');
      return ASKED.every((question) => question.words.test(text)) && text;
    }, 'answers to both questions in the console').catch(async (error: Error) => {
      const shown = await pageText(app);
      throw new Error(
        `${error.message}\nThe console showed:\n${shown}\nThe service said:\n${service.output()}`,
      );
    });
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
    // The question's end: OCR reads its opening "What is" as "What's" now and then.
    const newest = letters(heard[1].message).slice(-12);
    const read = await panelShowing(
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
