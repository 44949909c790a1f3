import type { ReactNode } from 'react';

import { useCurrentAuth } from '../service/AuthContext';
import { LoadingPage } from '../shared/LoadingPage';
import { SignInScreen } from '../signin/SignInScreen';

/** The sign-in screen in place of a guarded screen, at the same address, until someone is signed in. */
export function RequireSignIn({ children }: { children: ReactNode }) {
  const { status } = useCurrentAuth();
  if (status === 'loading') return <LoadingPage />;
  if (status !== 'ready') return <SignInScreen />;
  return <>{children}</>;
}
