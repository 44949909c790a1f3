// A whole interview in the real desktop app: the interviewer's spoken question comes through the
// call's sound, is cut, transcribed by velmo-assistant, answered, and shown in the console and in
// the floating panel; a typed question, stopping the captures and ending with a summary follow.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

import { Key } from 'selenium-webdriver';
import { describe, expect, it } from 'vitest';

import { skipWhenMissing } from '../missingParts';
import { button, PANEL_WINDOW, until, wait, windowsNamed } from './desktopApp';
import {
  apiToken,
  desktopSuite,
  fetchSession,
  installProbe,
  interviewMissing,
  liveStatus,
  openPanel,
  panelShowing,
  playIntoCall,
  readProbe,
  recordingStreams,
  regionText,
  signIn,
  naturalQuestion,
  naturalVoiceMissing,
  startInterview,
  startListening,
} from './interviewDriver';

// The interviewer's question, spoken by a natural voice (Piper's en_US-ljspeech-medium); its
// opening "what" makes it a question even when a word is misheard.
const NATURAL = 'question-en-3'; // "What is the difference between a process and a thread in Linux?"
const KEY_WORDS = /\b(process|thread)\b/i;
const skip = skipWhenMissing(
  'desktop interview end-to-end test',
  (await interviewMissing()) || naturalVoiceMissing(NATURAL),
);
const TYPED = 'How do you keep a deploy from taking the service down?';

describe.skipIf(skip)('an interview in the desktop app with velmo-assistant', () => {
  const desktop = desktopSuite({ feedsAwake: true });

  it('hears a spoken question, answers it in the console and the panel, answers a typed one, stops and ends', async () => {
    const { app, service, work } = desktop;
    await signIn(app, service);
    const id = await startInterview(app, service, 'Desktop interview');
    expect(await liveStatus(app)).toBe('Not listening');
    await installProbe(app);
    const token = await apiToken(service);

    // Listening: the call's sound and the microphone, each one recording stream more on the
    // server (the harness's microphone is itself a stream reading its feed).
    const streamsBefore = await startListening(app);

    // As a user would, the interviewer asks again when the line was not taken for a question.
    // Three tries at most.
    const interviewerLines = () =>
      app.run<string[]>(
        `return [...document.querySelectorAll('section[aria-label="Conversation"] li')]
           .map((li) => li.innerText).filter((text) => /Interviewer/.test(text));`,
      );
    let heard = '';
    for (let attempt = 1; attempt <= 3 && !/Question/.test(heard); attempt += 1) {
      const before = (await interviewerLines()).length;
      await playIntoCall(naturalQuestion(NATURAL));
      heard = await until(async () => {
        const lines = await interviewerLines();
        return lines.length > before && lines[lines.length - 1];
      }, 'the spoken question in the conversation');
    }
    expect(heard).toMatch(KEY_WORDS);
    expect(heard).toMatch(/Question/); // tagged as a question
    const spokenLine = await app.run<string>(
      `const rows = document.querySelectorAll('section[aria-label="Conversation"] .ve-live-row-message');
       return rows[rows.length - 1].textContent;`,
    );
    const answers = await until(async () => {
      const text = await regionText(app, 'Answers');
      return /Latest/.test(text) && text.includes(spokenLine) && text;
    }, 'an answer to the spoken question');
    expect(answers.length).toBeGreaterThan(80);

    // The panel: its window opens on the same session and shows what the service holds.
    await openPanel(app);
    await button(app, 'Close panel');
    const shot = process.env.VELMO_PANEL_SCREENSHOT ?? join(work, 'panel.png');
    // A page still loading is the logo on a plain ground; the answer is many lines of text.
    const colours = await panelShowing(
      shot,
      (path) => Number(execFileSync('identify', ['-format', '%k', path]).toString()),
      (count) => count > 200,
    );
    expect(colours).toBeGreaterThan(200);
    const seen = await fetchSession(service, token, id);
    expect(new Set(seen.transcripts.map((line) => line.speaker))).toEqual(new Set(['interviewer']));
    expect(seen.transcripts.filter((line) => line.is_question).map((line) => line.message)).toEqual([
      spokenLine,
    ]);
    expect(seen.answers).toHaveLength(1);
    expect(seen.answers[0].question).toBe(spokenLine);
    expect(answers).toContain(seen.answers[0].answer.split('\n')[0].trim());

    // A typed question is answered at once.
    const box = await app.driver.findElement({
      css: 'textarea[aria-label="Type a question"], input[aria-label="Type a question"]',
    });
    await box.sendKeys(TYPED, Key.ENTER);
    await until(async () => {
      const probe = await readProbe(app);
      return probe.latest.some((change) => change.question === TYPED);
    }, 'an answer to the typed question');
    expect(await regionText(app, 'Conversation')).toContain(TYPED);

    // Stopping ends both captures and the chunks with them.
    await (await button(app, 'Stop listening')).click();
    await until(async () => (await liveStatus(app)) === 'Not listening', 'listening to stop');
    await until(async () => recordingStreams() === streamsBefore, 'the recording streams to close');
    const chunksAtStop = (await readProbe(app)).chunks.length;
    // That no chunk comes has no event of its own: the probe is read again after three chunks' time.
    await wait(1500);
    expect((await readProbe(app)).chunks.length).toBe(chunksAtStop);

    // Ending closes the panel, goes home, and the service holds a summary of both questions.
    await (await button(app, 'End')).click();
    await (await button(app, 'End and summarise')).click();
    await until(async () => /\/dashboard$/.test(await app.driver.getCurrentUrl()), 'the dashboard');
    await until(async () => windowsNamed(PANEL_WINDOW).length === 0, 'the panel to close');
    const ended = await fetchSession(service, token, id);
    expect(ended.session.closed_at).toBeTruthy();
    expect(ended.session.summary).toContain(spokenLine);
    expect(ended.session.summary).toContain(TYPED);
  });
});
