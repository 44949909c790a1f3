import { Suspense } from 'react';
import { Navigate, Route, Routes } from 'react-router-dom';

import { HomeRoute } from './HomeRoute';
import { lazyScreen } from '../shared/lazyScreen';
import { LoadingPage } from '../shared/LoadingPage';
import { RequireSignIn } from './RequireSignIn';

// Every screen but sign-in is its own chunk, fetched when first shown.
const AnswerPanelView = lazyScreen(() =>
  import('../live/panel/AnswerPanelView').then((m) => m.AnswerPanelView),
);
const DashboardScreen = lazyScreen(() =>
  import('../dashboard/DashboardScreen').then((m) => m.DashboardScreen),
);
const GuideScreen = lazyScreen(() => import('../guide/GuideScreen').then((m) => m.GuideScreen));
const LiveSessionConsole = lazyScreen(() =>
  import('../live/console/LiveSessionConsole').then((m) => m.LiveSessionConsole),
);
const MobileCompanionView = lazyScreen(() =>
  import('../live/mobile/MobileCompanionView').then((m) => m.MobileCompanionView),
);

/** Every address of the front end; anything else goes home. */
export function AppRoutes() {
  return (
    <Suspense fallback={<LoadingPage />}>
      <RouteTable />
    </Suspense>
  );
}

function RouteTable() {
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
