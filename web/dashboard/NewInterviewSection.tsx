import type { ReactNode } from 'react';

import type { SessionRecord } from './dashboardTypes';
import { SessionList, type SessionListProps } from './HistorySection';
import { SoundCheckCard } from './soundCheck/SoundCheckCard';

const RECENT = 4;

interface NewInterviewProps extends Omit<SessionListProps, 'sessions'> {
  sessions: SessionRecord[];
  form: ReactNode;
  language: string;
  callAudioAvailable: boolean;
  onGuide: () => void;
  onHistory: () => void;
}

/** The welcome for a first-time user, the set-up form, the sound check and the latest interviews. */
export function NewInterviewSection({
  sessions,
  form,
  language,
  callAudioAvailable,
  onGuide,
  onHistory,
  ...list
}: NewInterviewProps) {
  const count = Math.min(RECENT, sessions.length);
  return (
    <>
      {sessions.length === 0 && (
        <section className="ve-card ve-dash-welcome">
          <div>
            <h2>New to Velmo?</h2>
            <p>Seven short videos show every button, step by step.</p>
          </div>
          <button type="button" className="ve-button" onClick={onGuide}>
            Open the guide
          </button>
        </section>
      )}
      <div className="ve-dash-new">
        {form}
        <div className="ve-dash-side-cards">
          <SoundCheckCard language={language} systemAudio={callAudioAvailable} />
          <section className="ve-card ve-dash-card" aria-labelledby="ve-dash-recent">
            <div className="ve-dash-card-head">
              <div>
                <h2 id="ve-dash-recent">Recent interviews</h2>
                <p className="ve-settings-sub">
                  {count === 1 ? 'Your last session' : `Your last ${count || ''} sessions`}
                </p>
              </div>
              {sessions.length > RECENT && (
                <button type="button" className="ve-button ve-button-quiet" onClick={onHistory}>
                  See all
                </button>
              )}
            </div>
            {sessions.length === 0 ? (
              <p className="ve-dash-muted">Your interviews will appear here.</p>
            ) : (
              <SessionList sessions={sessions.slice(0, RECENT)} {...list} />
            )}
          </section>
        </div>
      </div>
    </>
  );
}
