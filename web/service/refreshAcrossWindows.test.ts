import { delay, http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { api, sent, server } from '../test/server';
import { storeTokens } from '../test/tokens';
import type { serviceRequest as ServiceRequest } from './serviceRequest';

const documents = api('/api/v1/velmo/console/documents');
const refreshPath = api('/api/v1/auth/refresh');

/**
 * A service whose refresh tokens work once, as the real one's do: each refresh with the current
 * refresh token rotates the pair; any other refresh token is refused. The first access token has
 * already expired.
 */
function rotatingService() {
  const service = { generation: 1, refreshes: 0, onRefresh: async () => {} };
  server.use(
    http.get(documents, ({ request }) =>
      service.generation > 1 && request.headers.get('authorization') === `Bearer a${service.generation}`
        ? HttpResponse.json({ documents: [] })
        : HttpResponse.json({ detail: 'Token expired.' }, { status: 401 }),
    ),
    http.post(refreshPath, async ({ request }) => {
      service.refreshes += 1;
      const { refresh_token: used } = (await request.json()) as { refresh_token: string };
      await service.onRefresh();
      await delay(10);
      if (used !== `r${service.generation}`) {
        return HttpResponse.json({ detail: 'This refresh token is not valid.' }, { status: 401 });
      }
      service.generation += 1;
      return HttpResponse.json({
        access_token: `a${service.generation}`,
        refresh_token: `r${service.generation}`,
      });
    }),
  );
  return service;
}

const stored = () => JSON.parse(localStorage.getItem('velmo_tokens_v2') ?? 'null');

/** One window of the app: its own copy of every module, sharing the page's storage with the others. */
async function openWindow(): Promise<typeof ServiceRequest> {
  vi.resetModules();
  return (await import('./serviceRequest')).serviceRequest;
}

/** The browser's lock manager as far as the refresh uses it: one exclusive holder per name. */
function lockManager() {
  const tails = new Map<string, Promise<unknown>>();
  return {
    request(name: string, work: () => Promise<unknown>) {
      const run = (tails.get(name) ?? Promise.resolve()).then(() => work());
      tails.set(
        name,
        run.catch(() => {}),
      );
      return run;
    },
  };
}

describe.each([
  ['with the Web Locks API', true],
  ['with storage alone', false],
])('two windows sharing one token store, %s', (_, locks) => {
  beforeEach(() => {
    storeTokens('a1', 'r1');
    if (locks) Object.defineProperty(navigator, 'locks', { value: lockManager(), configurable: true });
  });
  afterEach(() => {
    if (locks) Reflect.deleteProperty(navigator, 'locks');
  });

  it('refreshes once when both meet the expired token together, and both calls get through', async () => {
    const service = rotatingService();
    const console = await openWindow();
    const panel = await openWindow();
    const results = await Promise.all([console('/api/documents'), panel('/api/documents')]);
    expect(results).toEqual([{ documents: [] }, { documents: [] }]);
    expect(service.refreshes).toBe(1);
    expect(stored()).toEqual({ access: 'a2', refresh: 'r2' });
  });

  it('keeps the pair another window stored while this window’s refresh was refused', async () => {
    const service = rotatingService();
    // Another window, an older copy of the app say, wins the race with the same refresh token.
    service.onRefresh = async () => {
      service.generation = 2;
      storeTokens('a2', 'r2');
    };
    const request = await openWindow();
    await expect(request('/api/documents')).resolves.toEqual({ documents: [] });
    expect(stored()).toEqual({ access: 'a2', refresh: 'r2' });
  });

  it('still clears the store when it holds the refused refresh token', async () => {
    const service = rotatingService();
    service.generation = 5; // r1 was used up long ago
    const request = await openWindow();
    await expect(request('/api/documents')).rejects.toMatchObject({ status: 401 });
    expect(localStorage.getItem('velmo_tokens_v2')).toBeNull();
  });
});

describe('a window waiting for its turn to refresh', () => {
  afterEach(() => Reflect.deleteProperty(navigator, 'locks'));

  it('does not sign back in when another window signed out meanwhile', async () => {
    storeTokens('a1', 'r1');
    const service = rotatingService();
    const locks = lockManager();
    Object.defineProperty(navigator, 'locks', { value: locks, configurable: true });
    const asked = vi.spyOn(locks, 'request');
    let letGo = () => {};
    const held = locks.request('velmo-token-refresh', () => new Promise<void>((done) => (letGo = done)));
    const request = await openWindow();
    const call = request('/api/documents');
    await vi.waitFor(() => expect(asked).toHaveBeenCalledTimes(2)); // this window's refresh waits
    localStorage.removeItem('velmo_tokens_v2'); // signed out in the other window
    letGo();
    await held;
    await expect(call).rejects.toMatchObject({ status: 401 });
    expect(service.refreshes).toBe(0);
    expect(localStorage.getItem('velmo_tokens_v2')).toBeNull();
  });
});

describe('a 401 that arrives after the tokens were refreshed', () => {
  it('repeats the call with the new token instead of refreshing again', async () => {
    storeTokens('a1', 'r1');
    const service = rotatingService();
    let releaseLate = () => {};
    const lateAnswer = new Promise<void>((resolve) => (releaseLate = resolve));
    let first = true;
    server.use(
      http.get(documents, async ({ request }) => {
        if (!first) return; // to the service above
        first = false;
        await lateAnswer;
        expect(request.headers.get('authorization')).toBe('Bearer a1');
        return HttpResponse.json({ detail: 'Token expired.' }, { status: 401 });
      }),
    );
    const request = await openWindow();
    const late = request('/api/documents');
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    await expect(request('/api/documents')).resolves.toEqual({ documents: [] });
    await new Promise((resolve) => setTimeout(resolve, 0)); // the finished refresh is dropped
    releaseLate();
    await expect(late).resolves.toEqual({ documents: [] });
    expect(service.refreshes).toBe(1);
    expect(sent.at(-1)!.headers.get('authorization')).toBe('Bearer a2');
  });
});
