import { Navigate } from 'react-router-dom';

import { useCurrentAuth } from '../service/AuthContext';
import { LoadingPage } from './LoadingPage';
import { SignInScreen } from './SignInScreen';

export function HomeRoute() {
  const { status } = useCurrentAuth();
  if (status === 'ready') return <Navigate to="/dashboard" replace />;
  if (status === 'loading') return <LoadingPage />;
  return <SignInScreen />;
}
