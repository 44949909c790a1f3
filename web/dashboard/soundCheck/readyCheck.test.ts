import { describe, expect, it } from 'vitest';

import { findEcho, readyLines, screenLine, understands } from './readyCheck';
import { soundCheckErrorText } from './soundCheckErrorText';
import type { LevelMark, Measured } from './soundCheckTypes';

const LOUD = 0.5;
const QUIET = 0.05;
const mark = (source: LevelMark['source'], at: number, level: number): LevelMark => ({ source, at, level });
/** The call speaking at each of `times`, and the microphone at `level` `lagMs` after each. */
const callAnd = (times: number[], lagMs: number, level: number) =>
  times.flatMap((at) => [mark('system', at, LOUD), mark('mic', at + lagMs, level)]);

describe('finding echo', () => {
  it.each([
    ['the call never spoke', [mark('system', 0, QUIET), mark('mic', 0, LOUD)], {}, null],
    ['the microphone followed the call', callAnd([0, 500, 1000], 300, LOUD), {}, 'level'],
    ['the microphone stayed quiet', callAnd([0, 500, 1000], 300, QUIET), {}, 'none'],
    ['the microphone was loud only long after', callAnd([0, 3000, 6000], 1500, LOUD), {}, 'none'],
    ['one call chunk is no pattern', callAnd([0], 100, LOUD), {}, 'none'],
    [
      'both heard the same words',
      [mark('system', 0, LOUD)],
      {
        mic: 'so tell me about the hardest project',
        system: 'Tell me about the hardest project you shipped.',
      },
      'words',
    ],
    [
      'one word in common',
      [mark('system', 0, LOUD)],
      { mic: 'my last project was a compiler', system: 'tell me about your last project' },
      'none',
    ],
    [
      'two questions share only their short words',
      [mark('system', 0, LOUD)],
      {
        mic: 'where do you see yourself in five years what are your greatest',
        system: 'what is your biggest weakness',
      },
      'none',
    ],
  ])('when %s', (_, marks, heard, finding) => {
    expect(findEcho(marks, heard)).toBe(finding);
  });
});

const measured = (fields: Partial<Measured> = {}): Measured => ({
  desktop: true,
  callHeard: true,
  marks: [],
  sentence: null,
  languages: ['en'],
  ...fields,
});
const line = (topic: string, fields: Partial<Measured>, language = 'en', heard = {}) =>
  readyLines(measured(fields), heard, language).find((found) => found.topic === topic);

describe('the ready check lines', () => {
  it('warns of echo and suggests headphones', () => {
    expect(line('echo', { marks: callAnd([0, 500], 200, LOUD) })).toMatchObject({
      tone: 'warn',
      text: expect.stringMatching(/interviewer will be heard twice\. Wear headphones/),
    });
    // No call, no echo line at all.
    expect(line('echo', { callHeard: false })).toBeUndefined();
  });

  it.each([
    ['en', ['en'], true],
    ['en-GB', ['en'], true],
    ['de', ['en'], false],
    ['', ['en'], true],
    ['english', ['en'], false],
  ])('knows whether %s is one of %o', (code, languages, known) => {
    expect(understands(languages, code)).toBe(known);
  });

  it('says before the interview that its language will not be heard', () => {
    expect(line('language', {}, 'de')).toEqual({
      topic: 'language',
      tone: 'warn',
      text: "Velmo cannot write down German. Type the interviewer's questions into the box, or choose English as the interview language.",
    });
    expect(line('language', {}, 'en')?.tone).toBe('ok');
    // A service that does not say which languages it knows gets no line rather than a guess.
    expect(line('language', { languages: null }, 'de')).toBeUndefined();
    expect(line('language', { desktop: false, recogniser: false }, 'en')?.tone).toBe('warn');
  });

  it.each([
    [
      'heard well',
      'de',
      'ok',
      "Velmo's transcription on this computer understands German, the language of this interview.",
    ],
    [
      'written down but heard less well',
      'ja',
      'warn',
      'Velmo hears Japanese less reliably than English. Check the lines it writes, and type a question it missed.',
    ],
    [
      'not written down',
      'fi',
      'warn',
      "Velmo cannot write down Finnish. Type the interviewer's questions into the box, or choose English as the interview language.",
    ],
  ])('tells of a language %s from what the service hears and writes', (_, language, tone, text) => {
    const languages = { languages: ['en', 'de'], supported: ['en', 'de', 'ja'] };
    expect(line('language', languages, language)).toEqual({ topic: 'language', tone, text });
  });

  it('gives the time of a sentence from its end to its text, split into the pause and the rest', () => {
    expect(line('speed', { sentence: { source: 'mic', totalMs: 2400, pauseMs: 900 } })?.text).toBe(
      'One sentence of yours took 2.4 s from its end to its text on this computer: 0.9 s waiting for the pause that ends it and 1.5 s to transcribe it. Answers start about that long after a question ends.',
    );
    expect(line('speed', { sentence: { source: 'system', totalMs: 6000, pauseMs: 900 } })).toMatchObject({
      tone: 'warn',
      text: expect.stringContaining('That is slow'),
    });
    expect(line('speed', {})?.tone).toBe('info');
    expect(line('speed', { desktop: false })).toBeUndefined();
  });
});

describe('the screen-sharing line', () => {
  const linux =
    "This system cannot keep Velmo's windows out of screen sharing, so anyone who sees your shared screen can see them. Share a single window or another screen instead of your whole screen.";
  it.each([
    [
      'a system that cannot hide windows, with its picture',
      { picture: 'data:image/png;base64,AA', hidden: false, cannotHide: linux },
      'warn',
      `${linux} The picture shows your screen as a meeting app shares it.`,
    ],
    [
      'hidden windows, proved by the picture',
      { picture: 'data:image/png;base64,AA', hidden: true, cannotHide: null },
      'ok',
      "Velmo's windows are kept out of screen sharing. The picture shows your screen as a meeting app shares it. They are absent from it.",
    ],
    [
      'hidden windows without a picture',
      { picture: null, pictureFailure: 'the display is gone', hidden: true, cannotHide: null },
      'info',
      "Velmo's windows are kept out of screen sharing. Velmo could not take a picture of your screen (the display is gone).",
    ],
  ])('for %s', (_, sharing, tone, text) => {
    expect(screenLine({ desktop: true, pictureFailure: '', ...sharing })).toEqual({
      topic: 'screen',
      tone,
      text,
    });
  });
});

describe('soundCheckErrorText', () => {
  it.each([
    [new TypeError('Failed to fetch'), 'No internet connection. Check it and try again.'],
    ['NetworkError when attempting to fetch resource.', 'No internet connection. Check it and try again.'],
    [new Error('Load failed'), 'No internet connection. Check it and try again.'],
    [new Error('Payload Too Large'), 'The recording was too long. Try again.'],
    ['Request failed with status 413', 'The recording was too long. Try again.'],
    [new Error('The recording could not be read.'), 'The recording could not be read.'],
    [new Error(''), 'Something went wrong. Try again.'],
    [undefined, 'Something went wrong. Try again.'],
  ])('turns %o into %s', (failure, text) => {
    expect(soundCheckErrorText(failure)).toBe(text);
  });
});
