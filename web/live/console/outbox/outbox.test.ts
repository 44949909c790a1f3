import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ServiceError } from '../../../service/ServiceError';
import type { Segment } from '../sessionCalls';
import { Outbox, type OutboxEvents, type OutboxSender } from './Outbox';
import { outboxKey } from './outboxStorage';
import type { OutboxLine } from './outboxStorage';

const KEY = outboxKey('7');
const offline = () => new TypeError('Load failed');

/** A service the test switches on and off; every call it gets is noted, with the time. */
function fakeService() {
  const calls: { at: number; kind: 'post' | 'transcribe'; line?: OutboxLine; wav?: string }[] = [];
  const state = {
    up: true,
    refuse: null as ServiceError | null,
    /** Turns every transcription away while set, as the service does until its speech model is there. */
    noModel: null as ServiceError | null,
    stored: [] as string[],
  };
  const sender: OutboxSender<string> = {
    async transcribe(wav) {
      const text = await wav.text();
      calls.push({ at: Date.now(), kind: 'transcribe', wav: text });
      if (state.noModel) throw state.noModel;
      if (!state.up) throw offline();
      return text.split('|').map((words) => ({ speaker: '', text: words }));
    },
    async post(line) {
      calls.push({ at: Date.now(), kind: 'post', line: { ...line } });
      const refusal = state.refuse;
      state.refuse = null; // refuses the next call only
      if (refusal) throw refusal;
      if (!state.up) throw offline();
      // The service keeps a line once per key, as velmo-assistant does.
      if (!state.stored.includes(line.key)) state.stored.push(line.key);
      return line.text;
    },
  };
  return { calls, state, sender };
}

function recorder() {
  const told = {
    posted: [] as string[],
    refused: [] as unknown[],
    over: [] as unknown[],
    waiting: [] as number[],
    /** The state of the speech model the lines waited for, each time; null for the connection. */
    waitingFor: [] as (string | null)[],
    /** Whether the service was busy (429) each time. */
    busy: [] as boolean[],
  };
  const events: OutboxEvents<string> = {
    posted: (reply) => told.posted.push(reply),
    refused: (failure) => told.refused.push(failure),
    over: (failure) => told.over.push(failure),
    waiting: (count, model, busy) => {
      told.waiting.push(count);
      told.waitingFor.push(model?.state ?? null);
      told.busy.push(busy);
    },
  };
  return { told, events };
}

const wav = (words: string) => new Blob([words], { type: 'audio/wav' });
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('Outbox', () => {
  it('keeps the order while the service is away, retrying with a growing pause, and says how many wait', async () => {
    const { calls, state, sender } = fakeService();
    const { told, events } = recorder();
    const outbox = new Outbox(KEY, sender, events);
    state.up = false;
    const start = Date.now();
    outbox.addLine('interviewer', 'First question?', 'auto');
    outbox.addLine('interviewer', 'Second question?', 'auto');
    await settle();
    expect(outbox.waitingCount()).toBe(2);
    expect(told.waiting.at(-1)).toBe(2);

    await vi.advanceTimersByTimeAsync(1000 + 2000 + 4000 + 8000 + 8000);
    const tries = calls.map((call) => call.at - start);
    expect(tries).toEqual([0, 1000, 3000, 7000, 15000, 23000]);
    // Nothing behind the first entry is tried while the first one fails.
    expect(calls.every((call) => call.line?.text === 'First question?')).toBe(true);

    state.up = true;
    outbox.retryNow();
    await settle();
    expect(told.posted).toEqual(['First question?', 'Second question?']);
    expect(outbox.waitingCount()).toBe(0);
    expect(told.waiting.at(-1)).toBe(0);
    // Every try of one line carried the same key.
    expect(
      new Set(calls.filter((c) => c.line?.text === 'First question?').map((c) => c.line?.key)).size,
    ).toBe(1);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it.each([
    [500, true],
    [503, true],
    [401, true],
    [429, true],
    [400, false],
    [404, false],
    [413, false],
    [422, false],
  ])('after a %i the line is retried: %s', async (status, retried) => {
    const { calls, state, sender } = fakeService();
    const { told, events } = recorder();
    const outbox = new Outbox(KEY, sender, events);
    state.refuse = new ServiceError(status, `Refused with ${status}.`);
    outbox.addLine('interviewer', 'A question?', 'auto');
    outbox.addLine('user', 'My answer.', 'auto');
    await settle();
    await vi.advanceTimersByTimeAsync(1000);
    if (retried) {
      expect(told.refused).toEqual([]);
      expect(told.posted).toEqual(['A question?', 'My answer.']);
      // Only a busy service is told apart from a lost connection: it is catching up.
      expect(told.busy.filter(Boolean).length > 0).toBe(status === 429);
    } else {
      // Shown to the user, dropped, and the next line goes on at once.
      expect((told.refused[0] as Error).message).toBe(`Refused with ${status}.`);
      expect(told.posted).toEqual(['My answer.']);
      expect(calls.filter((call) => call.line?.text === 'A question?')).toHaveLength(1);
    }
  });

  it('tells whether what waits, waits for the speech model or for the connection', async () => {
    const { state, sender } = fakeService();
    const { told, events } = recorder();
    const outbox = new Outbox(KEY, sender, events);
    const detail = 'Downloading the speech model: 45 %. Velmo writes down what was said once it is there.';
    const model = { state: 'downloading', percent: 45, sentence: 'Downloading the speech model: 45 %' };
    state.noModel = new ServiceError(503, detail, { detail, model: { ...model, heard: ['en'] } });
    outbox.addAudio(wav('What is a mutex?'), 'interviewer', undefined);
    await settle();
    outbox.addLine('user', 'One moment.', 'auto');
    expect(told.waiting).toEqual([1, 2]);
    expect(told.waitingFor).toEqual(['downloading', 'downloading']);

    // The model is there, but the connection is gone.
    state.noModel = null;
    state.up = false;
    await vi.advanceTimersByTimeAsync(1000);
    expect(told.waiting.at(-1)).toBe(2);
    expect(told.waitingFor.at(-1)).toBeNull();

    state.up = true;
    outbox.retryNow();
    await settle();
    expect(told.posted).toEqual(['What is a mutex?', 'One moment.']);
    expect(told.waiting.at(-1)).toBe(0);
  });

  it('drops everything waiting when the session is over', async () => {
    const { state, sender } = fakeService();
    const { told, events } = recorder();
    const outbox = new Outbox(KEY, sender, events);
    state.up = false;
    outbox.addLine('interviewer', 'One?', 'auto');
    outbox.addLine('interviewer', 'Two?', 'auto');
    await settle();
    state.up = true;
    state.refuse = new ServiceError(409, 'This interview session has ended.');
    await vi.advanceTimersByTimeAsync(1000);
    expect(told.over).toHaveLength(1);
    expect(outbox.waitingCount()).toBe(0);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('survives a reload: a new page sends what the old one left, in order and under the same keys', async () => {
    const first = fakeService();
    first.state.up = false;
    const before = new Outbox(KEY, first.sender, recorder().events);
    before.addLine('interviewer', 'Typed question?', 'now');
    before.addAudio(wav('Heard question|And more'), 'interviewer', undefined);
    before.addLine('user', 'Last words.', 'auto');
    await settle();
    before.close();
    const keyOfTyped = first.calls[0].line?.key;

    const second = fakeService();
    const { told, events } = recorder();
    const after = new Outbox(KEY, second.sender, events);
    after.start();
    await settle();
    expect(second.calls.map((call) => call.kind)).toEqual(['post', 'transcribe', 'post', 'post', 'post']);
    expect(second.calls[0].line).toMatchObject({ key: keyOfTyped, answer: 'now' });
    expect(second.calls[1].wav).toBe('Heard question|And more');
    expect(told.posted).toEqual(['Typed question?', 'Heard question', 'And more', 'Last words.']);
    // Lines made from one utterance have keys of its own, so transcribing it again after a
    // reload cannot make new lines.
    const heardKeys = second.calls.slice(2, 4).map((call) => call.line?.key ?? '');
    expect(heardKeys[0]).toMatch(/\.0$/);
    expect(heardKeys[1]).toBe(heardKeys[0].replace(/\.0$/, '.1'));
  });

  it('uses an early transcription when it succeeded and transcribes again when it failed', async () => {
    const { calls, sender } = fakeService();
    const { told, events } = recorder();
    const outbox = new Outbox(KEY, sender, events);
    const early: Segment[] = [{ speaker: 'interviewer', text: 'Known already?' }];
    outbox.addAudio(wav('unused'), 'interviewer', undefined, Promise.resolve(early));
    outbox.addAudio(wav('Heard again?'), 'interviewer', undefined, Promise.reject(offline()));
    await settle();
    expect(calls.filter((call) => call.kind === 'transcribe').map((call) => call.wav)).toEqual([
      'Heard again?',
    ]);
    expect(told.posted).toEqual(['Known already?', 'Heard again?']);
  });

  it('sends what waits before a session ends, within a limit', async () => {
    const { state, sender } = fakeService();
    const { told, events } = recorder();
    const outbox = new Outbox(KEY, sender, events);
    state.up = false;
    outbox.addLine('interviewer', 'Last question?', 'auto');
    await settle();
    state.up = true;
    // The retry pause is not waited out: ending tries at once.
    let sent = false;
    void outbox.sendWithin(10_000).then(() => (sent = true));
    await settle();
    expect(sent).toBe(true);
    expect(told.posted).toEqual(['Last question?']);

    state.up = false;
    outbox.addLine('interviewer', 'Unsent?', 'auto');
    let gaveUp = false;
    void outbox.sendWithin(10_000).then(() => (gaveUp = true));
    await vi.advanceTimersByTimeAsync(9_999);
    expect(gaveUp).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(gaveUp).toBe(true);
    expect(JSON.parse(localStorage.getItem(KEY) ?? '[]')).toHaveLength(1);
  });
});
