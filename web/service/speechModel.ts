import { useSyncExternalStore } from 'react';

import { ServiceError } from './ServiceError';
import { serviceRequest } from './serviceRequest';

export type SpeechModelState = 'ready' | 'downloading' | 'failed' | 'missing';

/** The service's speech model: whether it is there yet, and which languages it writes down. */
export interface SpeechModel {
  state: SpeechModelState;
  /** How much of the download is done, 0 to 100. */
  percent: number;
  /** What the service says of it; empty when it is ready, the reason when it failed. */
  sentence: string;
  /** Languages it hears well. */
  heard: string[];
  /** Every language it can write down at all, the heard ones among them. */
  supported: string[];
}

/** How often the state is asked for while the model is not ready. */
export const SPEECH_MODEL_POLL_MS = 2000;

const STATES: readonly SpeechModelState[] = ['ready', 'downloading', 'failed', 'missing'];

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const codes = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((code): code is string => typeof code === 'string' && code !== '') : [];

/** The speech model a reply describes; null when it describes none. */
export function readSpeechModel(body: unknown): SpeechModel | null {
  if (!isRecord(body) || !STATES.includes(body.state as SpeechModelState)) return null;
  const percent = typeof body.percent === 'number' && Number.isFinite(body.percent) ? body.percent : 0;
  const heard = codes(body.heard);
  return {
    state: body.state as SpeechModelState,
    percent: Math.round(Math.max(0, Math.min(100, percent))),
    sentence: typeof body.sentence === 'string' ? body.sentence.trim() : '',
    heard,
    // An older reply without the wider list: what is heard is all that is known to be written down.
    supported: Array.isArray(body.supported) ? codes(body.supported) : heard,
  };
}

/** The model a refusal was waiting for: a 503 that says the speech model is not there yet. */
export function speechModelOf(failure: unknown): SpeechModel | null {
  if (!(failure instanceof ServiceError) || failure.status !== 503 || !isRecord(failure.body)) return null;
  return readSpeechModel(failure.body.model);
}

// One state for the whole page: everything that shows it reads the same, and it is asked
// for once however many show it. It is asked for while anything shows it and it is not ready.
let current: SpeechModel | null = null;
const listeners = new Set<() => void>();
let timer: ReturnType<typeof setTimeout> | undefined;
/** Counts the times something began to show the state; a reply for an earlier time is dropped. */
let showing = 0;
/** The time whose question is under way; -1 while none is. */
let askingFor = -1;

function askLater() {
  clearTimeout(timer);
  timer = undefined;
  if (listeners.size > 0 && current?.state !== 'ready')
    timer = setTimeout(() => void ask(), SPEECH_MODEL_POLL_MS);
}

function publish(model: SpeechModel) {
  current = model;
  for (const listener of listeners) listener();
  askLater();
}

async function ask() {
  timer = undefined;
  const time = showing;
  if (askingFor === time) return;
  askingFor = time;
  try {
    const model = readSpeechModel(await serviceRequest<unknown>('/api/speech-model'));
    if (time !== showing) return;
    askingFor = -1;
    if (model) publish(model);
    else askLater();
  } catch (failure) {
    if (time !== showing) return;
    askingFor = -1;
    // A service without a speech model to tell of: nothing to show, nothing to ask again.
    if (failure instanceof ServiceError && failure.status === 404) return;
    askLater();
  }
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  if (listeners.size === 1) {
    showing += 1;
    void ask();
  }
  return () => {
    listeners.delete(listener);
    if (listeners.size > 0) return;
    // Nothing shows it any more: what was known goes, and the next screen asks afresh.
    clearTimeout(timer);
    timer = undefined;
    current = null;
    showing += 1;
  };
}

/**
 * Takes the model a reply brought along (a 503's), so that what is shown follows it at once and
 * is asked for again until the model is ready. Ignored while nothing shows the state.
 */
export function acceptSpeechModel(model: SpeechModel | null): void {
  if (model && listeners.size > 0) publish(model);
}

const nothing = () => () => {};
const snapshot = () => current;
const none = () => null;

/**
 * The speech model's state, asked for every 2 s until it is ready; null until the service has
 * told it, and always null when `shown` is false (where the model does not matter).
 */
export function useSpeechModel(shown = true): SpeechModel | null {
  return useSyncExternalStore(shown ? subscribe : nothing, shown ? snapshot : none);
}
