import { SITE_ORIGIN } from '../config';
import { platform } from '../shared/platform';
import { MANUAL_SIGN_IN_KEY } from './accountCalls';

export const SSO_TRIED_AT_KEY = 'velmo_sso_tried_at';
/** Long enough that a connect page that bounces back without a code cannot loop the tab. */
export const SSO_RETRY_AFTER_MS = 120_000;

export function connectPageUrl(): string {
  return `${SITE_ORIGIN}/velmo/connect?redirect_uri=${encodeURIComponent(`${window.location.origin}/auth/callback`)}`;
}

/** Leaves the page for the navigation; a separate function so tests can watch it. */
export const navigation = {
  leaveTo(url: string): void {
    window.location.assign(url);
  },
};

/**
 * Sends the browser to the connect page once per tab and two minutes, unless the user signed out
 * on purpose. Every storage failure counts as "don't": a loop of redirects is worse than a form.
 */
export function trySingleSignOn(): boolean {
  if (!platform().signsInByItself) return false;
  // The guide opens without signing in; a trip to the connect page would end on the dashboard.
  if (window.location.pathname === '/guide') return false;
  try {
    if (window.localStorage.getItem(MANUAL_SIGN_IN_KEY)) return false;
    const triedAt = Number(window.sessionStorage.getItem(SSO_TRIED_AT_KEY) ?? '0') || 0;
    const now = Date.now();
    if (now - triedAt < SSO_RETRY_AFTER_MS) return false;
    window.sessionStorage.setItem(SSO_TRIED_AT_KEY, String(now));
  } catch {
    return false;
  }
  navigation.leaveTo(connectPageUrl());
  return true;
}
