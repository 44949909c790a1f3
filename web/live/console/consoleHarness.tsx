// Test helpers for the live session console: a session on the mock service, the screen at its
// address, and a desktop shell whose events the test sends.
import { render } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { vi } from 'vitest';

import { api, sent, server } from '../../test/server';
import { fakeShell } from '../../test/shell';
import { storeTokens } from '../../test/tokens';
import { LiveSessionConsole } from './LiveSessionConsole';
import type { AnswerRecord, TranscriptLine } from '../session/sessionRecords';

export const SESSION_ID = '7';
export const sessionPath = (suffix = '') => api(`/api/v1/velmo/console/sessions/${SESSION_ID}${suffix}`);

export interface ServiceSession {
  session: Record<string, unknown>;
  transcripts: TranscriptLine[];
  answers: AnswerRecord[];
}

/** An open session, begun `minutesAgo` ago, as the service would hold it. */
export function openSession(fields: Record<string, unknown> = {}, minutesAgo = 5): ServiceSession {
  return {
    session: {
      id: 7,
      title: 'Backend interview',
      mode: 'non-coding',
      language: 'en',
      role: 'Engineer',
      company: 'Acme',
      created_at: new Date(Date.now() - minutesAgo * 60_000).toISOString(),
      closed_at: null,
      is_open: true,
      max_minutes: 60,
      can_extend: true,
      auto_answer: true,
      ...fields,
    },
    transcripts: [],
    answers: [],
  };
}

let nextId = 100;
export const stamp = () => new Date().toISOString();
export function lineRecord(
  speaker: string,
  message: string,
  fields: Partial<TranscriptLine> = {},
): TranscriptLine {
  nextId += 1;
  return { id: nextId, speaker, message, is_question: false, created_at: stamp(), ...fields };
}
export function answerRecord(question: string, answer: string): AnswerRecord {
  nextId += 1;
  return { id: nextId, question, answer, created_at: stamp() };
}

/** Serves `held` at the session's address; the test may change it between polls. */
export function serveSession(held: ServiceSession) {
  server.use(http.get(sessionPath(), () => HttpResponse.json(held)));
  return held;
}

/** JSON bodies of the requests sent to a path ending in `suffix`. */
export async function bodiesSentTo(suffix: string, method = 'POST') {
  const matching = sent.filter(
    (request) => request.method === method && new URL(request.url).pathname.endsWith(suffix),
  );
  return Promise.all(matching.map((request) => request.clone().json() as Promise<Record<string, unknown>>));
}

export function countSent(suffix: string, method = 'POST') {
  return sent.filter((request) => request.method === method && new URL(request.url).pathname.endsWith(suffix))
    .length;
}

/** The console at its address, signed in, with a dashboard to leave for. */
export function renderConsole() {
  storeTokens();
  return render(
    <MemoryRouter initialEntries={[`/session/${SESSION_ID}`]}>
      <Routes>
        <Route path="/session/:id" element={<LiveSessionConsole />} />
        <Route path="/dashboard" element={<p>The dashboard</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

type Handler = (payload: unknown) => void;

/** The desktop shell, answering from `commands` and delivering the events the test emits. */
export function desktopShell(commands: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const handlers = new Map<string, Set<Handler>>();
  const bridge = fakeShell({
    audio_setup: () => ({ inputs: [], default_input: null, system_audio: true }),
    detect_active_meetings: () => [],
    is_panel_open: () => false,
    start_system_audio: () => 'Recording the call',
    start_audio_capture: () => 'Recording',
    stop_audio_capture: () => 'Stopped',
    set_hidden: ({ hidden }) => hidden,
    ...commands,
  });
  bridge.listen.mockImplementation(((event: string, handler: Handler) => {
    const set = handlers.get(event) ?? new Set<Handler>();
    set.add(handler);
    handlers.set(event, set);
    return () => set.delete(handler);
  }) as never);
  return {
    bridge,
    emit: (event: string, payload?: unknown) => handlers.get(event)?.forEach((handler) => handler(payload)),
    listeners: (event: string) => handlers.get(event)?.size ?? 0,
    calls: (command: string) =>
      bridge.invoke.mock.calls.filter(([name]) => name === command).map(([, args]) => args ?? {}),
  };
}

/** A stand-in for the browser's speech recogniser, with the instances it made. */
export function fakeRecogniser() {
  const made: FakeRecognition[] = [];
  class FakeRecognition {
    continuous = false;
    interimResults = true;
    lang = '';
    onresult: ((event: unknown) => void) | null = null;
    onerror: ((event: unknown) => void) | null = null;
    onend: (() => void) | null = null;
    start = vi.fn();
    stop = vi.fn();
    constructor() {
      made.push(this);
    }
    hear(...finals: string[]) {
      const results = finals.map((words) => Object.assign([{ transcript: words }], { isFinal: true }));
      this.onresult?.({ results });
    }
  }
  (window as unknown as { SpeechRecognition?: unknown }).SpeechRecognition = FakeRecognition;
  return made;
}

export function forgetRecogniser() {
  delete (window as unknown as { SpeechRecognition?: unknown }).SpeechRecognition;
}
