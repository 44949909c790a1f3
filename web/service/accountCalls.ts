import { API_ORIGIN } from '../config';
import { errorMessageFrom, readJsonOrEmpty } from './responseBody';
import { withRefreshLock } from './refreshLock';
import { ServiceError } from './ServiceError';
import { removeStored, writeStored } from './storage';
import { type ServiceTokens, tokenStore } from './tokenStore';

/** Set at sign-out so the next start does not sign the user straight back in. */
export const MANUAL_SIGN_IN_KEY = 'velmo_manual_signin';

function postJson(path: string, body: unknown, accessToken?: string): Promise<Response> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (accessToken) headers.Authorization = `Bearer ${accessToken}`;
  return fetch(`${API_ORIGIN}${path}`, { method: 'POST', headers, body: JSON.stringify(body) });
}

export function clearManualSignIn(): void {
  removeStored('local', MANUAL_SIGN_IN_KEY);
}

async function signInWith(path: string, body: unknown, fallback: string): Promise<unknown> {
  const response = await postJson(path, body);
  const answer = await readJsonOrEmpty(response);
  if (!response.ok) throw new ServiceError(response.status, errorMessageFrom(answer, fallback), answer);
  tokenStore.set((answer as { tokens?: ServiceTokens }).tokens);
  clearManualSignIn();
  return answer;
}

export function signInWithPassword(email: string, password: string): Promise<unknown> {
  return signInWith('/api/v1/auth/login', { email, password }, 'Sign-in failed.');
}

export function exchangeSignInCode(code: string): Promise<unknown> {
  return signInWith('/api/v1/velmo/sso/exchange', { code: code.trim() }, 'This sign-in code is not valid.');
}

/** A phone that scanned the console's pairing code signs in to the same account with it. */
export function exchangePairingCode(sessionId: string, code: string): Promise<unknown> {
  return signInWith(
    '/api/v1/velmo/pairing/exchange',
    { code: code.trim(), session_id: sessionId },
    'This pairing code is not valid. On your computer, open "Also on your phone" again and scan the new code.',
  );
}

let refreshInFlight: Promise<boolean> | null = null;

/**
 * After `spent` was used or refused: true when the store holds a newer pair (another window
 * swapped it), false when it holds none; null while it still holds `spent`.
 */
function replacedSince(spent: string): boolean | null {
  const now = tokenStore.get();
  if (now?.refresh === spent) return null;
  return Boolean(now?.access);
}

async function requestNewTokens(refreshToken: string): Promise<boolean> {
  const response = await postJson('/api/v1/auth/refresh', { refresh_token: refreshToken });
  const answer = await readJsonOrEmpty(response);
  if (!response.ok) {
    // Another window may have swapped the pair meanwhile: its new pair is good, keep it.
    const replaced = replacedSince(refreshToken);
    if (replaced !== null) return replaced;
    tokenStore.clear();
    return false;
  }
  tokenStore.set(answer as ServiceTokens);
  return true;
}

/**
 * Swaps the refresh token for a new pair. A refresh token is single-use on the service, so a
 * second request with it would sign the user out: calls that get a 401 together share one
 * request, and windows take turns; a window whose turn comes after another window swapped the
 * pair uses that pair instead of asking again.
 */
export function refreshTokens(): Promise<boolean> {
  const refreshToken = tokenStore.get()?.refresh;
  if (!refreshToken) return Promise.resolve(false);
  if (refreshInFlight) return refreshInFlight;
  const shared = withRefreshLock(async () => {
    // Waiting for the turn may have taken long enough for another window to swap the pair, or
    // to sign out.
    return replacedSince(refreshToken) ?? requestNewTokens(refreshToken);
  });
  refreshInFlight = shared;
  // Dropped a turn later, so callers arriving in the same turn still see this outcome.
  const drop = () => {
    setTimeout(() => {
      if (refreshInFlight === shared) refreshInFlight = null;
    }, 0);
  };
  shared.then(drop, drop);
  return shared;
}

export function signOut(): void {
  const pair = tokenStore.get();
  tokenStore.clear();
  writeStored('local', MANUAL_SIGN_IN_KEY, '1');
  if (pair?.access && pair.refresh) {
    // The local sign-out has happened; whether the service hears of it does not matter here.
    postJson('/api/v1/auth/logout', { refresh_token: pair.refresh }, pair.access).catch(() => {});
  }
}
