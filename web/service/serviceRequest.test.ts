import { delay, http, HttpResponse } from 'msw';
import { beforeEach, describe, expect, it } from 'vitest';

import { api, sent, server } from '../test/server';
import { storeTokens } from '../test/tokens';
import { ServiceError } from './ServiceError';
import { serviceRequest } from './serviceRequest';

const documents = api('/api/v1/velmo/console/documents');
const refreshPath = api('/api/v1/auth/refresh');

describe('service failures', () => {
  beforeEach(() => storeTokens());

  const answers: [string, () => Response, number, string][] = [
    [
      'detail as text',
      () => HttpResponse.json({ detail: 'Session not found.' }, { status: 404 }),
      404,
      'Session not found.',
    ],
    [
      'detail as empty text',
      () => HttpResponse.json({ detail: '', error: 'unused' }, { status: 409 }),
      409,
      '',
    ],
    [
      'detail as object',
      () => HttpResponse.json({ detail: { message: 'Over.' } }, { status: 409 }),
      409,
      'Over.',
    ],
    [
      'detail as list',
      () =>
        HttpResponse.json({ detail: [{ msg: 'Title missing.' }, { msg: 'Mode wrong.' }] }, { status: 422 }),
      422,
      'Title missing. Mode wrong.',
    ],
    ['only error', () => HttpResponse.json({ error: 'Boom.' }, { status: 500 }), 500, 'Boom.'],
    ['empty body', () => new HttpResponse(null, { status: 500 }), 500, 'Request failed.'],
    ['not JSON', () => new HttpResponse('<html>oops</html>', { status: 502 }), 502, 'Request failed.'],
  ];

  it.each(answers)('picks the message from %s', async (_, answer, status, message) => {
    server.use(http.get(documents, answer));
    const failure = await serviceRequest('/api/documents').catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ServiceError);
    expect(failure).toMatchObject({ status, message });
  });

  it('keeps the parsed body on the error', async () => {
    server.use(http.get(documents, () => HttpResponse.json({ detail: 'No.', code: 7 }, { status: 400 })));
    await expect(serviceRequest('/api/documents')).rejects.toMatchObject({
      body: { detail: 'No.', code: 7 },
    });
  });

  it('treats an empty success body as an empty object', async () => {
    server.use(http.get(api('/api/v1/velmo/console/sessions'), () => new HttpResponse('', { status: 200 })));
    await expect(serviceRequest('/api/sessions')).resolves.toEqual({ sessions: [] });
  });

  it('sends the bearer token, and JSON only with a JSON body', async () => {
    server.use(http.all(`${api('')}/*`, () => HttpResponse.json({})));
    await serviceRequest('/api/documents');
    await serviceRequest('/api/sessions/s1', { method: 'PATCH', body: { auto_answer: false } });
    expect(sent.map((r) => [r.headers.get('authorization'), r.headers.get('content-type')])).toEqual([
      ['Bearer access-1', null],
      ['Bearer access-1', 'application/json'],
    ]);
  });

  it('passes a dead network on as the platform error, not a ServiceError', async () => {
    server.use(http.get(documents, () => HttpResponse.error()));
    const failure = await serviceRequest('/api/documents').catch((error: unknown) => error);
    expect(failure).not.toBeInstanceOf(ServiceError);
    expect(String((failure as Error).message)).toMatch(/fetch/i);
  });
});

describe('a 401 from the service', () => {
  beforeEach(() => storeTokens('old-access', 'old-refresh'));

  /** Documents accept only the new token; counts refreshes. */
  function serviceWithRotation(refreshAnswer: () => Response | Promise<Response>) {
    const counts = { refresh: 0, documents: 0 };
    server.use(
      http.get(documents, ({ request }) => {
        counts.documents += 1;
        return request.headers.get('authorization') === 'Bearer new-access'
          ? HttpResponse.json({ documents: [] })
          : HttpResponse.json({ detail: 'Token expired.' }, { status: 401 });
      }),
      http.post(refreshPath, async () => {
        counts.refresh += 1;
        return refreshAnswer();
      }),
    );
    return counts;
  }

  it('refreshes once for three calls at the same time, and each call repeats once', async () => {
    const counts = serviceWithRotation(async () => {
      await delay(20);
      return HttpResponse.json({ access_token: 'new-access', refresh_token: 'new-refresh' });
    });
    const results = await Promise.all([1, 2, 3].map(() => serviceRequest('/api/documents')));
    expect(results).toEqual([{ documents: [] }, { documents: [] }, { documents: [] }]);
    expect(counts).toEqual({ refresh: 1, documents: 6 });
    expect(JSON.parse(localStorage.getItem('velmo_tokens_v2')!)).toEqual({
      access: 'new-access',
      refresh: 'new-refresh',
    });
  });

  it('fails with the repeat when the new token is refused too', async () => {
    const counts = serviceWithRotation(() =>
      HttpResponse.json({ access_token: 'still-bad', refresh_token: 'r2' }),
    );
    await expect(serviceRequest('/api/documents')).rejects.toMatchObject({
      status: 401,
      message: 'Token expired.',
    });
    expect(counts).toEqual({ refresh: 1, documents: 2 });
  });

  it('clears both storage keys when the refresh is refused, and fails with 401', async () => {
    localStorage.setItem('ai_velmo_user_id', '42');
    const counts = serviceWithRotation(() => HttpResponse.json({ detail: 'Bad refresh.' }, { status: 400 }));
    await expect(serviceRequest('/api/documents')).rejects.toMatchObject({
      status: 401,
      message: 'Token expired.',
    });
    expect(counts).toEqual({ refresh: 1, documents: 1 });
    expect(localStorage.getItem('velmo_tokens_v2')).toBeNull();
    expect(localStorage.getItem('ai_velmo_user_id')).toBeNull();
  });

  it('passes a dead network during the refresh on to every waiting call', async () => {
    server.use(
      http.get(documents, () => HttpResponse.json({ detail: 'Token expired.' }, { status: 401 })),
      http.post(refreshPath, () => HttpResponse.error()),
    );
    const failures = await Promise.all(
      [1, 2].map(() => serviceRequest('/api/documents').catch((error: unknown) => error)),
    );
    for (const failure of failures) {
      expect(failure).toBeInstanceOf(TypeError);
      expect(failure).not.toBeInstanceOf(ServiceError);
    }
    expect(localStorage.getItem('velmo_tokens_v2')).not.toBeNull();
  });

  it('does not refresh when retry is off or no refresh token is stored', async () => {
    const counts = serviceWithRotation(() => HttpResponse.json({}));
    await expect(serviceRequest('/api/documents', { retry: false })).rejects.toMatchObject({ status: 401 });
    storeTokens('old-access', null);
    await expect(serviceRequest('/api/documents')).rejects.toMatchObject({ status: 401 });
    expect(counts).toEqual({ refresh: 0, documents: 2 });
  });
});
