import { BookOpen } from 'lucide-react';

import { AppearanceSettings } from '../shared/AppearanceSettings';
import { SettingsReportSlot } from './slots';

/** The theme choice, and the ways to report a problem and to the guide. */
export function SettingsSection({ onGuide }: { onGuide: () => void }) {
  return (
    <div className="ve-dash-settings">
      <AppearanceSettings />
      <section className="ve-card ve-settings-card" aria-labelledby="ve-dash-help-card">
        <div>
          <h2 id="ve-dash-help-card">Help and feedback</h2>
          <p className="ve-settings-sub">Something not working? Tell us.</p>
        </div>
        <div className="ve-dash-help-row">
          <div>
            <strong>Report a problem</strong>
            <small>Sends a screenshot and your note to the Velmo team</small>
          </div>
          <SettingsReportSlot page="Dashboard · Settings" />
        </div>
        <div className="ve-dash-help-row">
          <div>
            <strong>How to use Velmo</strong>
            <small>Every step, with screenshots</small>
          </div>
          <button type="button" className="ve-button ve-button-quiet" onClick={onGuide}>
            <BookOpen size={16} aria-hidden="true" />
            Open
          </button>
        </div>
      </section>
    </div>
  );
}
