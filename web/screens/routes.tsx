import { Navigate, Route, Routes } from 'react-router-dom';

import { HomeRoute } from './HomeRoute';
import { AnswerPanelView } from '../live/AnswerPanelView';
import { DashboardScreen } from './placeholders/DashboardScreen';
import { GuideScreen } from './placeholders/GuideScreen';
import { LiveSessionConsole } from '../live/LiveSessionConsole';
import { MobileCompanionView } from './placeholders/MobileCompanionView';
import { RequireSignIn } from './RequireSignIn';

/** Every address of the front end; anything else goes home. */
export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<HomeRoute />} />
      <Route path="/auth/callback" element={<HomeRoute />} />
      <Route
        path="/dashboard"
        element={
          <RequireSignIn>
            <DashboardScreen />
          </RequireSignIn>
        }
      />
      <Route
        path="/session/:id"
        element={
          <RequireSignIn>
            <LiveSessionConsole />
          </RequireSignIn>
        }
      />
      <Route
        path="/session/:id/mobile"
        element={
          <RequireSignIn>
            <MobileCompanionView />
          </RequireSignIn>
        }
      />
      <Route path="/guide" element={<GuideScreen />} />
      <Route
        path="/panel/:id"
        element={
          <RequireSignIn>
            <AnswerPanelView />
          </RequireSignIn>
        }
      />
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
