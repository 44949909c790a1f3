import { useCurrentAuth } from '../service/AuthContext';
import { AppearanceSettings } from '../shared/AppearanceSettings';
import { CaptureHiddenSwitch } from '../shared/CaptureHiddenSwitch';
import { Placeholder } from '../shared/Placeholder';
import { StartInterviewForm } from './StartInterviewForm';

export function DashboardScreen() {
  const { user, logout } = useCurrentAuth();
  return (
    <Placeholder title="Dashboard">
      <p data-testid="signed-in-as">Signed in as {user?.email ?? 'you'}.</p>
      <StartInterviewForm />
      <CaptureHiddenSwitch />
      <AppearanceSettings />
      <div>
        <button type="button" className="ve-button ve-button-quiet" onClick={logout}>
          Sign out
        </button>
      </div>
    </Placeholder>
  );
}
