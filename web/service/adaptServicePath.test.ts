import { http, HttpResponse, type JsonBodyType } from 'msw';
import { beforeEach, describe, expect, it } from 'vitest';

import { api, sent, server } from '../test/server';
import { storeTokens } from '../test/tokens';
import { ServiceError } from './ServiceError';
import { serviceRequest, type ServiceRequestOptions } from './serviceRequest';

type Seen = { method: string; path: string; json?: unknown; parts?: Record<string, string> };

/** Answers every service path with `answer` and records what arrived. */
function serviceAnswering(answer: JsonBodyType) {
  const seen: Seen[] = [];
  server.use(
    http.all(`${api('')}/*`, async ({ request }) => {
      const url = new URL(request.url);
      const entry: Seen = { method: request.method, path: url.pathname + url.search };
      const type = request.headers.get('content-type') ?? '';
      if (type.startsWith('application/json')) entry.json = await request.json();
      if (type.startsWith('multipart/form-data')) {
        const form = await request.formData();
        entry.parts = {};
        form.forEach((value, key) => {
          entry.parts![key] = typeof value === 'string' ? `text:${value}` : `file:${value.name}`;
        });
      }
      seen.push(entry);
      return HttpResponse.json(answer);
    }),
  );
  return seen;
}

function form(entries: Record<string, string | Blob | File>): FormData {
  const data = new FormData();
  for (const [key, value] of Object.entries(entries)) data.append(key, value);
  return data;
}

const wav = () => new Blob(['RIFF'], { type: 'audio/wav' });
const named = (name: string) => new File(['x'], name);

const session = { id: 's1', closed_at: null, is_open: true, summary: 'Went well', max_minutes: 45 };
const derived = { ...session, summary_notes: 'Went well', expired: false };

interface Row {
  call: [string, ServiceRequestOptions?];
  answer: JsonBodyType;
  expectSent: Seen;
  result: unknown;
}

const rows: Record<string, Row> = {
  'current user': {
    call: ['/api/auth/me'],
    answer: { user: { email: 'a@b.c' } },
    expectSent: { method: 'GET', path: '/api/v1/velmo/auth/me' },
    result: { user: { email: 'a@b.c' } },
  },
  'session list derives every session, query of the caller ignored': {
    call: ['/api/sessions?page=3'],
    answer: { sessions: [session, { id: 's2' }], total: 2 },
    expectSent: { method: 'GET', path: '/api/v1/velmo/console/sessions?limit=50' },
    result: { sessions: [derived, { id: 's2', summary_notes: undefined, expired: true }] },
  },
  'session list of an empty body': {
    call: ['/api/sessions'],
    answer: {},
    expectSent: { method: 'GET', path: '/api/v1/velmo/console/sessions?limit=50' },
    result: { sessions: [] },
  },
  'new session drops empty optional fields but keeps a false auto_answer': {
    call: [
      '/api/sessions',
      {
        method: 'post',
        body: {
          title: 'Acme',
          mode: 'coding',
          language: 'en',
          client: 'desktop',
          company: '',
          role: 'Engineer',
          auto_answer: false,
          stray: 1,
        },
      },
    ],
    answer: { session },
    expectSent: {
      method: 'POST',
      path: '/api/v1/velmo/console/sessions',
      json: {
        title: 'Acme',
        mode: 'coding',
        language: 'en',
        client: 'desktop',
        role: 'Engineer',
        auto_answer: false,
      },
    },
    result: { session: derived, max_minutes: 45 },
  },
  'get session': {
    call: ['/api/sessions/s1'],
    answer: { session: { id: 's1', closed_at: '2026-01-01' }, transcripts: [] },
    expectSent: { method: 'GET', path: '/api/v1/velmo/console/sessions/s1' },
    result: {
      session: { id: 's1', closed_at: '2026-01-01', summary_notes: undefined, expired: false },
      transcripts: [],
    },
  },
  'update session': {
    call: ['/api/sessions/s1', { method: 'PATCH', body: { auto_answer: true } }],
    answer: { session },
    expectSent: { method: 'PATCH', path: '/api/v1/velmo/console/sessions/s1', json: { auto_answer: true } },
    result: { session: derived },
  },
  'transcript line gains success': {
    call: ['/api/sessions/s1/transcript', { method: 'POST', body: { speaker: 'them', text: 'Hi' } }],
    answer: { transcript: { id: 't1' } },
    expectSent: {
      method: 'POST',
      path: '/api/v1/velmo/console/sessions/s1/transcript',
      json: { speaker: 'them', text: 'Hi' },
    },
    result: { success: true, transcript: { id: 't1' } },
  },
  "transcript line with an error, and the body's own success wins": {
    call: ['/api/sessions/s1/transcript', { method: 'POST', body: {} }],
    answer: { error: 'No answer.', success: true },
    expectSent: { method: 'POST', path: '/api/v1/velmo/console/sessions/s1/transcript', json: {} },
    result: { error: 'No answer.', success: true },
  },
  'transcript line with an error': {
    call: ['/api/sessions/s1/transcript', { method: 'POST', body: {} }],
    answer: { error: 'No answer.' },
    expectSent: { method: 'POST', path: '/api/v1/velmo/console/sessions/s1/transcript', json: {} },
    result: { error: 'No answer.', success: false },
  },
  answer: {
    call: ['/api/sessions/s1/answer', { method: 'POST', body: { transcript_id: 't1' } }],
    answer: { answer: { id: 'a1' } },
    expectSent: {
      method: 'POST',
      path: '/api/v1/velmo/console/sessions/s1/answer',
      json: { transcript_id: 't1' },
    },
    result: { answer: { id: 'a1' } },
  },
  'extend without a body sends an empty object': {
    call: ['/api/sessions/s1/extend', { method: 'POST' }],
    answer: { session },
    expectSent: { method: 'POST', path: '/api/v1/velmo/console/sessions/s1/extend', json: {} },
    result: { session: derived },
  },
  'screenshot keeps only the image, named': {
    call: ['/api/sessions/s1/screenshot', { method: 'POST', form: form({ image: wav(), other: 'x' }) }],
    answer: { answer: { id: 'a2' } },
    expectSent: {
      method: 'POST',
      path: '/api/v1/velmo/console/sessions/s1/screenshot',
      parts: { image: 'file:screenshot.png' },
    },
    result: { answer: { id: 'a2' } },
  },
  'close returns exactly message, summary and session': {
    call: ['/api/sessions/s1/close', { method: 'POST' }],
    answer: { session, extra: 'dropped' },
    expectSent: { method: 'POST', path: '/api/v1/velmo/console/sessions/s1/close' },
    result: { message: 'Session finalized.', summary: 'Went well', session: derived },
  },
  'transcribe moves the session id into the path': {
    call: [
      '/api/transcribe',
      { method: 'POST', form: form({ sessionId: 's 1', audio: wav(), voice: named('me.wav') }) },
    ],
    answer: { segments: [] },
    expectSent: {
      method: 'POST',
      path: '/api/v1/velmo/console/sessions/s%201/transcribe',
      parts: { audio: 'file:clip.webm', voice: 'file:me.wav' },
    },
    result: { segments: [] },
  },
  'sound test defaults the language': {
    call: ['/api/sound-test', { method: 'POST', form: form({ audio: named('mine.wav') }) }],
    answer: { text: 'hello' },
    expectSent: {
      method: 'POST',
      path: '/api/v1/velmo/console/sound-test',
      parts: { audio: 'file:mine.wav', language: 'text:en' },
    },
    result: { text: 'hello' },
  },
  'CV list reduces each item and forces is_primary': {
    call: ['/api/cvs'],
    answer: {
      items: [
        { id: 1, title: 'Main', is_primary: 1, ats_score: 80, body: 'long' },
        { id: 2, title: 'Old', ats_score: null },
      ],
    },
    expectSent: { method: 'GET', path: '/api/v1/cvs?page=1&page_size=50' },
    result: {
      cvs: [
        { id: 1, title: 'Main', is_primary: true, ats_score: 80 },
        { id: 2, title: 'Old', is_primary: false, ats_score: null },
      ],
    },
  },
  documents: {
    call: ['/api/documents'],
    answer: { documents: [{ id: 'd1' }] },
    expectSent: { method: 'GET', path: '/api/v1/velmo/console/documents' },
    result: { documents: [{ id: 'd1' }] },
  },
  'document upload': {
    call: ['/api/documents/upload', { method: 'POST', form: form({ file: wav() }) }],
    answer: { id: 'd2' },
    expectSent: {
      method: 'POST',
      path: '/api/v1/velmo/console/documents',
      parts: { file: 'file:document.txt' },
    },
    result: { message: 'File processed and saved successfully.', doc: { id: 'd2' } },
  },
  'document delete': {
    call: ['/api/documents/d2', { method: 'delete' }],
    answer: { ok: true },
    expectSent: { method: 'DELETE', path: '/api/v1/velmo/console/documents/d2' },
    result: { message: 'Document deleted successfully.' },
  },
  'problem report passes its form unchanged': {
    call: ['/api/bug-report', { method: 'POST', form: form({ description: 'Broken', page: 'Dashboard' }) }],
    answer: { ok: true },
    expectSent: {
      method: 'POST',
      path: '/api/v1/velmo/bug-report',
      parts: { description: 'text:Broken', page: 'text:Dashboard' },
    },
    result: { ok: true },
  },
};

describe('the path adapter', () => {
  beforeEach(() => storeTokens());

  it.each(Object.entries(rows))('%s', async (_, row) => {
    const seen = serviceAnswering(row.answer);
    const result = await serviceRequest(...row.call);
    expect(seen).toEqual([row.expectSent]);
    expect(result).toEqual(row.result);
  });

  const refusals: [string, [string, ServiceRequestOptions?], number, string][] = [
    ['an unknown path', ['/api/unknown'], 404, 'This feature is not available.'],
    [
      'a known path with another method',
      ['/api/documents', { method: 'PUT' }],
      404,
      'This feature is not available.',
    ],
    [
      'a screenshot without image',
      ['/api/sessions/s1/screenshot', { method: 'POST', form: form({}) }],
      400,
      'No screenshot to send.',
    ],
    [
      'a sound test without audio',
      ['/api/sound-test', { method: 'POST', form: form({ language: 'de' }) }],
      400,
      'No audio to test.',
    ],
    [
      'a transcription without session',
      ['/api/transcribe', { method: 'POST', form: form({ audio: wav() }) }],
      400,
      'No audio to transcribe.',
    ],
    [
      'a transcription without audio',
      ['/api/transcribe', { method: 'POST', form: form({ sessionId: 's1' }) }],
      400,
      'No audio to transcribe.',
    ],
    ['an upload without file', ['/api/documents/upload', { method: 'POST' }], 400, 'No file uploaded.'],
    [
      'a problem report without description',
      ['/api/bug-report', { method: 'POST', form: form({ description: '' }) }],
      400,
      'Describe the problem first.',
    ],
  ];

  it.each(refusals)('refuses %s and sends nothing', async (_, call, status, message) => {
    serviceAnswering({});
    const failure = await serviceRequest(...call).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ServiceError);
    expect(failure).toMatchObject({ status, message, body: undefined });
    expect(sent).toEqual([]);
  });

  it('asks for sign-in before anything else, even for an unknown path', async () => {
    localStorage.clear();
    serviceAnswering({});
    await expect(serviceRequest('/api/unknown')).rejects.toMatchObject({
      status: 401,
      message: 'Please sign in.',
    });
    expect(sent).toEqual([]);
  });
});
