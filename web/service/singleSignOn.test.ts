import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { SITE_ORIGIN } from '../config';
import { fakeShell } from '../test/shell';
import { connectPageUrl, navigation, trySingleSignOn } from './singleSignOn';

describe('automatic single sign-on', () => {
  let leaveTo: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    leaveTo = vi.spyOn(navigation, 'leaveTo').mockImplementation(() => {});
  });
  afterEach(() => vi.restoreAllMocks());

  it('goes to the connect page with this origin as the way back', () => {
    expect(connectPageUrl()).toBe(
      `${SITE_ORIGIN}/velmo/connect?redirect_uri=${encodeURIComponent(`${window.location.origin}/auth/callback`)}`,
    );
    expect(trySingleSignOn()).toBe(true);
    expect(leaveTo).toHaveBeenCalledWith(connectPageUrl());
  });

  it('tries once per tab within two minutes; a new tab has its own timer', () => {
    const now = vi.spyOn(Date, 'now').mockReturnValue(1_000_000);
    expect(trySingleSignOn()).toBe(true);
    now.mockReturnValue(1_000_000 + 119_999);
    expect(trySingleSignOn()).toBe(false); // the second load in the same tab
    sessionStorage.clear(); // a new tab starts with its own session storage
    expect(trySingleSignOn()).toBe(true);
    now.mockReturnValue(1_000_000 + 119_999 + 120_000);
    expect(trySingleSignOn()).toBe(true);
    expect(leaveTo).toHaveBeenCalledTimes(3);
  });

  it('stays put after a sign-out, on the guide, inside the desktop app, and when storage fails', () => {
    window.history.pushState({}, '', '/guide');
    expect(trySingleSignOn()).toBe(false);
    window.history.pushState({}, '', '/');

    localStorage.setItem('velmo_manual_signin', '1');
    expect(trySingleSignOn()).toBe(false);
    localStorage.clear();

    fakeShell();
    expect(trySingleSignOn()).toBe(false);
    delete window.velmoShell;

    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(trySingleSignOn()).toBe(false);
    expect(leaveTo).not.toHaveBeenCalled();
  });
});
