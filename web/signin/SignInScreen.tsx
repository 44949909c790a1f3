import { type FormEvent, type MouseEvent, useRef, useState } from 'react';

import { SITE_ORIGIN } from '../config';
import { clearManualSignIn, exchangeSignInCode, signInWithPassword } from '../service/accountCalls';
import { useCurrentAuth } from '../service/AuthContext';
import { connectPageUrl } from '../service/singleSignOn';
import { Logo } from '../shared/Logo';
import { OutsideLink } from '../shared/OutsideLink';
import { platform } from '../shared/platform';
import './SignInScreen.css';

function failureText(error: unknown): string {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message ? message : 'Sign-in failed.';
}

/** Shown by the route guards whenever nobody is signed in, or the service cannot be reached. */
export function SignInScreen() {
  const auth = useCurrentAuth();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const [inBrowser, setInBrowser] = useState(false);
  const codeField = useRef<HTMLInputElement>(null);

  const run = async (action: () => Promise<unknown>) => {
    setBusy(true);
    setError('');
    try {
      await action();
      await auth.refresh();
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setBusy(false);
    }
  };

  if (auth.status === 'offline') {
    return (
      <main className="ve-signin-page">
        <section className="ve-card ve-signin-card">
          <Logo size={64} />
          <div>
            <h1 className="ve-signin-heading">Can't reach Korvane</h1>
            <p className="ve-signin-lead">{auth.message}</p>
          </div>
          <button
            type="button"
            className="ve-button ve-button-large"
            disabled={busy}
            onClick={() => run(async () => {})}
          >
            {busy ? 'Trying…' : 'Try again'}
          </button>
          <button type="button" className="ve-button ve-button-quiet" onClick={auth.logout}>
            Sign out
          </button>
        </section>
      </main>
    );
  }

  const shown = error || auth.message;
  const connectHost = `${SITE_ORIGIN.replace(/^[a-z]+:\/\//i, '')}/velmo/connect`;

  const onPassword = (event: FormEvent) => {
    event.preventDefault();
    void run(() => signInWithPassword(email.trim(), password));
  };
  const onConnect = (event: MouseEvent<HTMLAnchorElement>) => {
    clearManualSignIn();
    const { openConnectPage } = platform();
    if (!openConnectPage) return; // the window goes to the connect page and comes back with the code
    // The app's window cannot come back from the connect page by itself: the system browser
    // shows the page, and the code it gives is pasted into the form below.
    event.preventDefault();
    setError('');
    openConnectPage(connectPageUrl()).then(
      () => {
        setInBrowser(true);
        codeField.current?.focus();
      },
      () =>
        setError(
          `Velmo could not open your browser. Open ${connectHost} in it and paste the code shown there.`,
        ),
    );
  };
  const onCode = (event: FormEvent) => {
    event.preventDefault();
    if (!code.trim()) return;
    void run(() => exchangeSignInCode(code));
  };

  return (
    <main className="ve-signin-page">
      <section className="ve-card ve-signin-card">
        <Logo size={64} />
        <div>
          <h1 className="ve-signin-heading">
            Welcome to <span className="ve-gradient-text">Velmo</span>
          </h1>
          <p className="ve-signin-lead">Sign in with your Korvane account.</p>
        </div>

        {shown && (
          <div role="alert" className="ve-alert">
            {shown}
          </div>
        )}

        <a className="ve-button ve-button-large" href={connectPageUrl()} data-in-app="" onClick={onConnect}>
          Continue with Korvane
        </a>

        <div className="ve-separator">or with e-mail</div>
        <form className="ve-signin-form" onSubmit={onPassword}>
          <label htmlFor="si-email">E-mail</label>
          <input
            id="si-email"
            type="email"
            autoComplete="email"
            required
            value={email}
            onChange={(event) => setEmail(event.target.value)}
          />
          <label htmlFor="si-password">Password</label>
          <input
            id="si-password"
            type="password"
            autoComplete="current-password"
            required
            value={password}
            onChange={(event) => setPassword(event.target.value)}
          />
          <button type="submit" className="ve-button" disabled={busy}>
            {busy ? 'Signing in…' : 'Sign in'}
          </button>
        </form>

        {platform().takesSignInCodes && (
          <>
            <div className="ve-separator">or with a code</div>
            <form className="ve-signin-form" onSubmit={onCode}>
              {inBrowser ? (
                <p className="ve-signin-note" role="status">
                  The sign-in page is open in your browser. Sign in there, then paste the code it shows here.
                </p>
              ) : (
                <p className="ve-signin-note">
                  Open <b>{connectHost}</b> in your browser and paste the code shown there.
                </p>
              )}
              <input
                ref={codeField}
                placeholder="Sign-in code"
                aria-label="Sign-in code"
                autoComplete="one-time-code"
                value={code}
                onChange={(event) => setCode(event.target.value)}
              />
              <button type="submit" className="ve-button" disabled={busy || !code.trim()}>
                Use code
              </button>
            </form>
          </>
        )}

        <p className="ve-signin-foot">
          New to Korvane? <OutsideLink href={`${SITE_ORIGIN}/velmo`}>See what Velmo does</OutsideLink>
        </p>
      </section>
    </main>
  );
}
