import { useEffect } from 'react';
import { BrowserRouter } from 'react-router-dom';

import { AuthContext } from '../service/AuthContext';
import { applyStoredCaptureHidden } from '../shared/captureHidden';
import { AppErrorBoundary } from './AppErrorBoundary';
import { AppRoutes } from './routes';

export function App() {
  useEffect(() => {
    applyStoredCaptureHidden();
  }, []);
  return (
    <AppErrorBoundary>
      <AuthContext>
        <BrowserRouter>
          <AppRoutes />
        </BrowserRouter>
      </AuthContext>
    </AppErrorBoundary>
  );
}
