import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { delay, http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { App } from './App';
import { OFFLINE_RETRY_MS } from '../service/AuthContext';
import { connectPageUrl, navigation } from '../service/singleSignOn';
import { api, server } from '../test/server';
import { fakeShell } from '../test/shell';
import { storeTokens } from '../test/tokens';

const me = api('/api/v1/velmo/auth/me');
const tokens = { access_token: 'a2', refresh_token: 'r2' };

function openAt(address: string) {
  window.history.replaceState(null, '', address);
  return render(<App />);
}

function serviceKnowing(email: string) {
  server.use(
    http.get(me, ({ request }) =>
      request.headers.get('authorization')?.startsWith('Bearer ')
        ? HttpResponse.json({ user: { email } })
        : HttpResponse.json({ detail: 'Please sign in.' }, { status: 401 }),
    ),
  );
}

/** The dashboard's lists, empty: these tests are about reaching it. */
function emptyLists() {
  server.use(
    http.get(api('/api/v1/velmo/console/sessions'), () => HttpResponse.json({ sessions: [] })),
    http.get(api('/api/v1/velmo/console/documents'), () => HttpResponse.json({ documents: [] })),
    http.get(api('/api/v1/cvs'), () => HttpResponse.json({ items: [] })),
  );
}

beforeEach(emptyLists);

describe('routes and guards', () => {
  let leaveTo: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    leaveTo = vi.spyOn(navigation, 'leaveTo').mockImplementation(() => {});
  });
  afterEach(() => vi.restoreAllMocks());

  it('shows "Loading…" until the user is known, then the guarded screen', async () => {
    storeTokens();
    server.use(
      http.get(me, async () => {
        await delay(30);
        return HttpResponse.json({ user: { email: 'me@x.org' } });
      }),
    );
    openAt('/dashboard');
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    expect(await screen.findByText('me@x.org')).toBeInTheDocument();
  });

  it('signs in at a guarded address and shows that screen without navigating', async () => {
    localStorage.setItem('velmo_manual_signin', '1');
    serviceKnowing('me@x.org');
    server.use(
      http.post(api('/api/v1/auth/login'), () => HttpResponse.json({ tokens })),
      http.get(api('/api/v1/velmo/console/sessions/s42'), () =>
        HttpResponse.json({ session: { id: 's42', title: 'Session s42', is_open: true } }),
      ),
    );
    openAt('/session/s42');
    const user = userEvent.setup();
    await user.type(await screen.findByLabelText('E-mail'), '  me@x.org ');
    await user.type(screen.getByLabelText('Password'), 'secret');
    await user.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(await screen.findByText('Session s42')).toBeInTheDocument();
    expect(window.location.pathname).toBe('/session/s42');
    expect(leaveTo).not.toHaveBeenCalled();
  });

  it('keeps what was typed and shows the refusal when sign-in fails', async () => {
    localStorage.setItem('velmo_manual_signin', '1');
    server.use(
      http.post(api('/api/v1/auth/login'), () =>
        HttpResponse.json({ detail: 'The e-mail or password is not right.' }, { status: 401 }),
      ),
    );
    openAt('/dashboard');
    const user = userEvent.setup();
    await user.type(await screen.findByLabelText('E-mail'), 'me@x.org');
    await user.type(screen.getByLabelText('Password'), 'wrong');
    await user.click(screen.getByRole('button', { name: 'Sign in' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('The e-mail or password is not right.');
    expect(screen.getByLabelText('E-mail')).toHaveValue('me@x.org');
    expect(screen.getByRole('button', { name: 'Sign in' })).toBeEnabled();
  });

  it('takes a signed-in user from "/" to the dashboard without a history entry for "/"', async () => {
    storeTokens();
    serviceKnowing('me@x.org');
    const before = window.history.length;
    openAt('/');
    expect(await screen.findByText('me@x.org')).toBeInTheDocument();
    expect(window.location.pathname).toBe('/dashboard');
    expect(window.history.length).toBe(before);
  });

  it('sends a browser without tokens to the connect page and keeps loading', async () => {
    openAt('/');
    await waitFor(() => expect(leaveTo).toHaveBeenCalledTimes(1));
    expect(screen.getByText('Loading…')).toBeInTheDocument();
  });

  it('opens the guide without signing in, and moves unknown addresses home', async () => {
    localStorage.setItem('velmo_manual_signin', '1');
    const { unmount } = openAt('/guide');
    expect(await screen.findByRole('heading', { name: 'How to use Velmo' })).toBeInTheDocument();
    unmount();
    openAt('/no/such/place');
    expect(await screen.findByRole('button', { name: 'Sign in' })).toBeInTheDocument();
    expect(window.location.pathname).toBe('/');
  });

  it('shows the sign-in form with no message when the service refuses the stored token', async () => {
    storeTokens();
    server.use(http.get(me, () => HttpResponse.json({ detail: 'Token expired.' }, { status: 401 })));
    server.use(http.post(api('/api/v1/auth/refresh'), () => HttpResponse.json({}, { status: 401 })));
    openAt('/dashboard');
    expect(await screen.findByRole('button', { name: 'Sign in' })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(localStorage.getItem('velmo_tokens_v2')).toBeNull();
  });
});

describe('the offline form', () => {
  it('says the service cannot be reached, and "Try again" gets through', async () => {
    storeTokens();
    let up = false;
    server.use(
      http.get(me, async () => {
        if (!up) return HttpResponse.json({ detail: 'Broken.' }, { status: 500 });
        await delay(30);
        return HttpResponse.json({ user: { email: 'me@x.org' } });
      }),
    );
    openAt('/dashboard');
    expect(await screen.findByRole('heading', { name: "Can't reach Korvane" })).toBeInTheDocument();
    expect(
      screen.getByText('Korvane cannot be reached right now. Check your connection and try again.'),
    ).toBeInTheDocument();
    up = true;
    await userEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(screen.getByRole('button', { name: 'Trying…' })).toBeDisabled();
    expect(await screen.findByText('me@x.org')).toBeInTheDocument();
  });

  it('looks again by itself, so a window opened during an outage comes back when the service does', async () => {
    storeTokens();
    let up = false;
    server.use(
      http.get(me, () => (up ? HttpResponse.json({ user: { email: 'me@x.org' } }) : HttpResponse.error())),
    );
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      openAt('/dashboard');
      expect(await screen.findByRole('heading', { name: "Can't reach Korvane" })).toBeInTheDocument();
      await vi.advanceTimersByTimeAsync(OFFLINE_RETRY_MS); // still down: still the offline form
      expect(screen.getByRole('heading', { name: "Can't reach Korvane" })).toBeInTheDocument();
      up = true;
      await vi.advanceTimersByTimeAsync(OFFLINE_RETRY_MS);
      expect(await screen.findByText('me@x.org')).toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });

  it('is also where a dead network leads, and "Sign out" leaves it', async () => {
    storeTokens();
    server.use(
      http.get(me, () => HttpResponse.error()),
      http.post(api('/api/v1/auth/logout'), () => HttpResponse.json({})),
    );
    openAt('/dashboard');
    await userEvent.click(await screen.findByRole('button', { name: 'Sign out' }));
    expect(await screen.findByRole('button', { name: 'Sign in' })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull(); // a deliberate sign-out is no failure
    expect(localStorage.getItem('velmo_tokens_v2')).toBeNull();
  });
});

describe('coming back from the connect page', () => {
  it('exchanges the code, shows the dashboard and leaves the callback address', async () => {
    serviceKnowing('me@x.org');
    server.use(http.post(api('/api/v1/velmo/sso/exchange'), () => HttpResponse.json({ tokens })));
    openAt('/auth/callback?code=ONE-TIME');
    expect(await screen.findByText('me@x.org')).toBeInTheDocument();
    expect(window.location.pathname + window.location.search).toBe('/dashboard');
  });

  it('shows a refused code on the sign-in screen', async () => {
    server.use(
      http.post(api('/api/v1/velmo/sso/exchange'), () =>
        HttpResponse.json({ detail: 'This code has expired.' }, { status: 400 }),
      ),
    );
    openAt('/auth/callback?code=OLD');
    expect(await screen.findByRole('alert')).toHaveTextContent('This code has expired.');
  });

  it.each([
    ['/auth/callback?error=denied', 'Could not sign in to Velmo.'],
    ['/auth/callback?error=denied&message=You%20said%20no.', 'You said no.'],
  ])('reports %s on the sign-in screen at "/"', async (address, message) => {
    localStorage.setItem('velmo_manual_signin', '1');
    openAt(address);
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(window.location.pathname + window.location.search).toBe('/');
  });
});

describe('a phone opening the pairing address', () => {
  const exchange = api('/api/v1/velmo/pairing/exchange');
  const phoneView = api('/api/v1/velmo/console/sessions/7');

  it('trades the code for a sign-in and shows the session, with the code gone from the address', async () => {
    serviceKnowing('me@x.org');
    const traded: unknown[] = [];
    server.use(
      http.post(exchange, async ({ request }) => {
        traded.push(await request.json());
        return HttpResponse.json({ tokens });
      }),
      http.get(phoneView, () =>
        HttpResponse.json({ session: { id: 7, title: 'Backend engineer at Acme', closed_at: null } }),
      ),
    );
    openAt('/session/7/mobile?pair=c0ffee');
    expect(await screen.findByText('Backend engineer at Acme')).toBeInTheDocument();
    expect(traded).toEqual([{ code: 'c0ffee', session_id: '7' }]);
    expect(window.location.pathname + window.location.search).toBe('/session/7/mobile');
    expect(JSON.parse(localStorage.getItem('velmo_tokens_v2') ?? '{}')).toEqual({
      access: 'a2',
      refresh: 'r2',
    });
  });

  it('shows why a refused code does not sign in, without going to the connect page', async () => {
    const leaveTo = vi.spyOn(navigation, 'leaveTo').mockImplementation(() => {});
    const refusal =
      'This pairing code has expired or was already used. On your computer, open "Also on your phone" in the interview again and scan the new code.';
    server.use(http.post(exchange, () => HttpResponse.json({ detail: refusal }, { status: 401 })));
    openAt('/session/7/mobile?pair=spent');
    expect(await screen.findByRole('alert')).toHaveTextContent(refusal);
    expect(window.location.search).toBe('');
    expect(leaveTo).not.toHaveBeenCalled();
    vi.restoreAllMocks();
  });
});

describe('the sign-in code form', () => {
  it('is absent in a browser', async () => {
    localStorage.setItem('velmo_manual_signin', '1');
    openAt('/');
    expect(await screen.findByRole('button', { name: 'Sign in' })).toBeInTheDocument();
    expect(screen.queryByLabelText('Sign-in code')).toBeNull();
    expect(screen.getByRole('link', { name: 'See what Velmo does' })).toHaveAttribute('target', '_blank');
  });

  it('inside the desktop app signs in with a code, never with a blank one', async () => {
    fakeShell({ set_hidden: () => true });
    serviceKnowing('me@x.org');
    const exchanged: unknown[] = [];
    server.use(
      http.post(api('/api/v1/velmo/sso/exchange'), async ({ request }) => {
        exchanged.push(await request.json());
        return HttpResponse.json({ tokens });
      }),
    );
    openAt('/');
    const user = userEvent.setup();
    const field = await screen.findByLabelText('Sign-in code');
    // The shell's link handling sends it to the system browser; a target would open a web view.
    expect(screen.getByRole('link', { name: 'See what Velmo does' })).not.toHaveAttribute('target');
    const useCode = screen.getByRole('button', { name: 'Use code' });
    expect(useCode).toBeDisabled();
    await user.type(field, '   ');
    expect(useCode).toBeDisabled();
    await user.type(field, '{enter}');
    expect(exchanged).toEqual([]);
    await user.type(field, ' K-77 ');
    await user.click(useCode);
    expect(await screen.findByText('me@x.org')).toBeInTheDocument();
    expect(exchanged).toEqual([{ code: 'K-77' }]);
  });

  it('inside the desktop app opens the connect page in the system browser, leaving the window here', async () => {
    const shell = fakeShell({ set_hidden: () => true });
    localStorage.setItem('velmo_manual_signin', '1');
    openAt('/');
    const connect = await screen.findByRole('link', { name: 'Continue with Korvane' });
    expect(fireEvent.click(connect)).toBe(false); // the window does not follow the link
    expect(shell.openUrl).toHaveBeenCalledWith(connectPageUrl());
    expect(localStorage.getItem('velmo_manual_signin')).toBeNull();
    expect(await screen.findByRole('status')).toHaveTextContent(
      'The sign-in page is open in your browser. Sign in there, then paste the code it shows here.',
    );
    expect(screen.getByLabelText('Sign-in code')).toHaveFocus();
  });
});
