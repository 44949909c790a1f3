import { renderHook } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { advance, eventually, handTimers } from '../test/clock';
import { READY_MODEL, sent, server, SPEECH_MODEL } from '../test/server';
import { storeTokens } from '../test/tokens';
import { ServiceError } from './ServiceError';
import { acceptSpeechModel, readSpeechModel, speechModelOf, useSpeechModel } from './speechModel';

const downloading = (percent: number) => ({
  ...READY_MODEL,
  state: 'downloading',
  percent,
  sentence: `Downloading the speech model: ${percent} %`,
});

/** The service answers each question with the next of `replies`, the last one for ever. */
function serveModel(...replies: (Record<string, unknown> | number)[]) {
  let asked = 0;
  server.use(
    http.get(SPEECH_MODEL, () => {
      const reply = replies[Math.min(asked, replies.length - 1)];
      asked += 1;
      return typeof reply === 'number'
        ? HttpResponse.json({ detail: 'Not there.' }, { status: reply })
        : HttpResponse.json(reply);
    }),
  );
}

const questions = () => sent.filter((request) => request.url === SPEECH_MODEL).length;

beforeEach(() => {
  storeTokens();
  handTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the speech model state', () => {
  it('is asked for every 2 s, once however many show it, until it is ready', async () => {
    serveModel(downloading(10), downloading(45), READY_MODEL);
    const form = renderHook(() => useSpeechModel());
    const card = renderHook(() => useSpeechModel());
    await eventually(() => expect(form.result.current?.percent).toBe(10));
    expect(card.result.current).toBe(form.result.current);
    expect(questions()).toBe(1);

    await advance(2000);
    await eventually(() => expect(form.result.current?.sentence).toBe('Downloading the speech model: 45 %'));
    await advance(2000);
    await eventually(() => expect(form.result.current?.state).toBe('ready'));
    expect(questions()).toBe(3);
    await advance(10_000);
    expect(questions()).toBe(3);
    expect(card.result.current).toMatchObject({ heard: ['en', 'de'], supported: ['en', 'de', 'ja'] });
  });

  it('follows the model a refusal brought along, then asks again until it is ready', async () => {
    serveModel(READY_MODEL);
    const { result } = renderHook(() => useSpeechModel());
    await eventually(() => expect(result.current?.state).toBe('ready'));

    const refusal = new ServiceError(503, 'Downloading the speech model: 45 %.', { model: downloading(45) });
    acceptSpeechModel(speechModelOf(refusal));
    await eventually(() => expect(result.current?.percent).toBe(45));
    await advance(2000);
    await eventually(() => expect(result.current?.state).toBe('ready'));
    expect(questions()).toBe(2);
  });

  it.each([
    ['keeps asking while the service cannot be reached', 500, 3],
    ['stops asking a service that has no speech model', 404, 1],
  ])('%s', async (_, status, asked) => {
    serveModel(status);
    const { result } = renderHook(() => useSpeechModel());
    await eventually(() => expect(questions()).toBe(1));
    await advance(4000);
    await eventually(() => expect(questions()).toBe(asked));
    expect(result.current).toBeNull();
  });

  it('is not asked for where the model does not matter', async () => {
    const { result } = renderHook(() => useSpeechModel(false));
    await advance(4000);
    expect(result.current).toBeNull();
    expect(questions()).toBe(0);
  });

  it.each([
    ['a reply of another shape', { state: 'unknown' }, null],
    [
      'a percent out of range and lists with junk',
      { state: 'downloading', percent: 140.2, heard: ['en', 3, ''] },
      { state: 'downloading', percent: 100, sentence: '', heard: ['en'], supported: ['en'] },
    ],
  ])('reads %s', (_, body, model) => {
    expect(readSpeechModel(body)).toEqual(model);
  });

  it('takes a model only from a 503 that brings one', () => {
    expect(speechModelOf(new ServiceError(503, 'Busy.', { model: READY_MODEL }))?.state).toBe('ready');
    expect(speechModelOf(new ServiceError(503, 'Busy.', { detail: 'Busy.' }))).toBeNull();
    expect(speechModelOf(new ServiceError(500, 'Broken.', { model: READY_MODEL }))).toBeNull();
    expect(speechModelOf(new TypeError('Failed to fetch'))).toBeNull();
  });
});
