import {
  createContext,
  type ReactNode,
  useCallback,
  useContext,
  useEffect,
  useMemo,
  useRef,
  useState,
} from 'react';

import { exchangePairingCode, exchangeSignInCode, signOut } from './accountCalls';
import { pairingInAddress } from './phonePairing';
import { ServiceError } from './ServiceError';
import { serviceRequest } from './serviceRequest';
import { trySingleSignOn } from './singleSignOn';
import { tokenStore } from './tokenStore';

export type AuthStatus = 'loading' | 'signed-out' | 'ready' | 'offline';

export interface AuthUser {
  email: string;
  [field: string]: unknown;
}

export interface AuthState {
  user: AuthUser | null;
  status: AuthStatus;
  message: string;
  refresh: (options?: { auto?: boolean }) => Promise<void>;
  logout: () => void;
}

export const OFFLINE_MESSAGE = 'Korvane cannot be reached right now. Check your connection and try again.';

/** While the service cannot be reached, how long a window waits before it looks again by itself. */
export const OFFLINE_RETRY_MS = 3000;
const CALLBACK_FAILED = 'Could not sign in to Velmo.';

const SignIn = createContext<AuthState | null>(null);

type Known = Pick<AuthState, 'user' | 'status' | 'message'>;

function replaceAddress(path: string) {
  // Keeps the router's own history state; the router itself is not told, on purpose.
  window.history.replaceState(window.history.state, '', path);
}

/** The message of a callback address that reports a failed sign-in, else empty. */
function callbackFailure(): string {
  const query = new URLSearchParams(window.location.search);
  if (
    window.location.pathname !== '/auth/callback' ||
    query.get('code') !== null ||
    query.get('error') === null
  ) {
    return '';
  }
  return query.get('message') || CALLBACK_FAILED;
}

/** Holds who is signed in for every screen below it, and signs in from a callback address. */
export function AuthContext({ children }: { children: ReactNode }) {
  const [known, setKnown] = useState<Known>(() => ({
    user: null,
    status: 'loading',
    message: callbackFailure(),
  }));
  const started = useRef(false);

  const refresh = useCallback(async ({ auto = false }: { auto?: boolean } = {}) => {
    if (!tokenStore.get()) {
      if (auto && trySingleSignOn()) return; // the window is leaving for the connect page
      setKnown((now) => ({ ...now, user: null, status: 'signed-out' }));
      return;
    }
    try {
      const result = await serviceRequest<{ user?: AuthUser }>('/api/auth/me');
      // An old sign-in failure or connection message would only mislead after a sign-out later.
      setKnown({ user: result?.user ?? null, status: 'ready', message: '' });
    } catch (error) {
      if (error instanceof ServiceError && error.status === 401) {
        tokenStore.clear();
        setKnown({ user: null, status: 'signed-out', message: '' });
      } else {
        setKnown((now) => ({ ...now, status: 'offline', message: OFFLINE_MESSAGE }));
      }
    }
  }, []);

  // A window that started while the service was down (the floating panel, opened or reloaded
  // during an outage) comes back by itself once the service answers, not only on "Try again".
  useEffect(() => {
    if (known.status !== 'offline') return;
    let stopped = false;
    let timer = 0;
    const lookAgain = () => {
      timer = window.setTimeout(async () => {
        await refresh();
        if (!stopped) lookAgain();
      }, OFFLINE_RETRY_MS);
    };
    const online = () => void refresh();
    lookAgain();
    window.addEventListener('online', online);
    return () => {
      stopped = true;
      window.clearTimeout(timer);
      window.removeEventListener('online', online);
    };
  }, [known.status, refresh]);

  const logout = useCallback(() => {
    signOut();
    setKnown({ user: null, status: 'signed-out', message: '' });
  }, []);

  useEffect(() => {
    // A sign-in code is single-use: the start must run once even when effects run twice.
    if (started.current) return;
    started.current = true;
    const start = async () => {
      const { pathname, search } = window.location;
      const query = new URLSearchParams(search);
      const onCallback = pathname === '/auth/callback';
      const code = query.get('code');
      const pairing = pairingInAddress(pathname, query);
      if (pairing) {
        // The code must not stay in the address bar or the phone's history.
        replaceAddress(pathname);
        try {
          await exchangePairingCode(pairing.sessionId, pairing.code);
        } catch (failure) {
          setKnown((now) => ({ ...now, message: (failure as Error)?.message || CALLBACK_FAILED }));
        }
        await refresh();
      } else if (onCallback && code !== null) {
        try {
          await exchangeSignInCode(code);
          replaceAddress('/dashboard');
        } catch (failure) {
          setKnown((now) => ({ ...now, message: (failure as Error)?.message || CALLBACK_FAILED }));
        }
        await refresh();
      } else if (onCallback && query.get('error') !== null) {
        replaceAddress('/'); // its message is already in the first state
        await refresh();
      } else {
        await refresh({ auto: true });
      }
    };
    void start();
  }, [refresh]);

  const value = useMemo<AuthState>(() => ({ ...known, refresh, logout }), [known, refresh, logout]);
  return <SignIn.Provider value={value}>{children}</SignIn.Provider>;
}

/** The sign-in context of the nearest `AuthContext`. */
export function useCurrentAuth(): AuthState {
  const state = useContext(SignIn);
  if (!state) throw new Error('currentAuth needs an AuthContext above it.');
  return state;
}

export const currentAuth = useCurrentAuth;
