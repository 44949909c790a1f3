import { http, HttpResponse } from 'msw';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { api, sent, server } from '../test/server';
import { storeTokens } from '../test/tokens';
import { exchangeSignInCode, signInWithPassword, signOut } from './accountCalls';
import { tokenStore } from './tokenStore';

const tokens = { access_token: 'a2', refresh_token: 'r2' };

describe('signing in', () => {
  it('stores the pair from a login and drops the manual sign-in mark', async () => {
    localStorage.setItem('velmo_manual_signin', '1');
    server.use(
      http.post(api('/api/v1/auth/login'), async ({ request }) =>
        HttpResponse.json({ tokens, user: { email: 'me@x.org' }, echo: await request.json() }),
      ),
    );
    const body = await signInWithPassword('me@x.org', ' pass ');
    expect(body).toMatchObject({ echo: { email: 'me@x.org', password: ' pass ' } });
    expect(tokenStore.get()).toEqual({ access: 'a2', refresh: 'r2' });
    expect(localStorage.getItem('velmo_manual_signin')).toBeNull();
  });

  it('exchanges a code with its white space removed', async () => {
    server.use(http.post(api('/api/v1/velmo/sso/exchange'), () => HttpResponse.json({ tokens })));
    await exchangeSignInCode('  AB-12 \n');
    expect(await sent[0].json()).toEqual({ code: 'AB-12' });
    expect(tokenStore.get()).toEqual({ access: 'a2', refresh: 'r2' });
  });

  const refusals: [string, () => Promise<unknown>, string, Response, string][] = [
    [
      'login with a message',
      () => signInWithPassword('a@b.c', 'x'),
      '/api/v1/auth/login',
      HttpResponse.json({ detail: 'The e-mail or password is not right.' }, { status: 401 }),
      'The e-mail or password is not right.',
    ],
    [
      'login without one',
      () => signInWithPassword('a@b.c', 'x'),
      '/api/v1/auth/login',
      new HttpResponse(null, { status: 500 }),
      'Sign-in failed.',
    ],
    [
      'code without one',
      () => exchangeSignInCode('nope'),
      '/api/v1/velmo/sso/exchange',
      HttpResponse.json({}, { status: 400 }),
      'This sign-in code is not valid.',
    ],
  ];

  it.each(refusals)('raises the %s and stores nothing', async (_, call, path, answer, message) => {
    localStorage.setItem('velmo_manual_signin', '1');
    server.use(http.post(api(path), () => answer.clone()));
    await expect(call()).rejects.toMatchObject({ message });
    expect(tokenStore.get()).toBeNull();
    expect(localStorage.getItem('velmo_manual_signin')).toBe('1');
  });
});

describe('signing out', () => {
  it('clears the store, marks the manual sign-in and tells the service', async () => {
    storeTokens('a1', 'r1');
    localStorage.setItem('ai_velmo_user_id', '7');
    const heard = new Promise<Request>((resolve) =>
      server.use(
        http.post(api('/api/v1/auth/logout'), ({ request }) => {
          resolve(request.clone());
          return HttpResponse.json({});
        }),
      ),
    );
    signOut();
    expect(localStorage.getItem('velmo_tokens_v2')).toBeNull();
    expect(localStorage.getItem('ai_velmo_user_id')).toBeNull();
    expect(localStorage.getItem('velmo_manual_signin')).toBe('1');
    const request = await heard;
    expect(request.headers.get('authorization')).toBe('Bearer a1');
    expect(await request.json()).toEqual({ refresh_token: 'r1' });
  });

  it('sends nothing without a refresh token, and ignores a dead network', async () => {
    storeTokens('a1', null);
    signOut();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(sent).toEqual([]);
    expect(tokenStore.get()).toBeNull();

    storeTokens('a1', 'r1');
    server.use(http.post(api('/api/v1/auth/logout'), () => HttpResponse.error()));
    expect(() => signOut()).not.toThrow();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(tokenStore.get()).toBeNull();
  });
});

describe('a storage that throws', () => {
  afterEach(() => vi.restoreAllMocks());

  it('reads as no tokens and drops writes without raising', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(tokenStore.get()).toBeNull();
    expect(() => tokenStore.set(tokens)).not.toThrow();
    expect(() => tokenStore.clear()).not.toThrow();
    expect(() => signOut()).not.toThrow();
    server.use(http.post(api('/api/v1/auth/login'), () => HttpResponse.json({ tokens })));
    await expect(signInWithPassword('a@b.c', 'x')).resolves.toMatchObject({ tokens });
  });

  it('reads unreadable JSON as no tokens', () => {
    localStorage.setItem('velmo_tokens_v2', '{not json');
    expect(tokenStore.get()).toBeNull();
  });
});
