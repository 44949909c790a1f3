import { Navigate } from 'react-router-dom';

import { useCurrentAuth } from '../service/AuthContext';
import { LoadingPage } from '../shared/LoadingPage';
import { SignInScreen } from '../signin/SignInScreen';

export function HomeRoute() {
  const { status } = useCurrentAuth();
  if (status === 'ready') return <Navigate to="/dashboard" replace />;
  if (status === 'loading') return <LoadingPage />;
  return <SignInScreen />;
}
