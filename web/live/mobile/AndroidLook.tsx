import { Code, FileText, Home, ListChecks, MessageSquareQuote, Settings } from 'lucide-react';
import { useState } from 'react';

import { hoursMinutesSeconds } from './clockTimes';
import type { CompanionState } from './companionState';
import { phoneAnswerText } from './phoneAnswerText';

/** Whom the interviewer's cards name: the service does not know the interviewer's name. */
export const INTERVIEWER_NAME = 'Interviewer';

type Tab = 'home' | 'transcripts' | 'action' | 'settings';

const TABS: { tab: Tab; label: string; Icon: typeof Home }[] = [
  { tab: 'home', label: 'Home', Icon: Home },
  { tab: 'transcripts', label: 'Transcripts', Icon: FileText },
  { tab: 'action', label: 'Action Items', Icon: ListChecks },
  { tab: 'settings', label: 'Settings', Icon: Settings },
];

export function AndroidLook({ lines, answers }: CompanionState) {
  const [tab, setTab] = useState<Tab>('home');
  const recent = lines.slice(-3);
  return (
    <div className="ve-android">
      <h1>Velmo: Live Audio</h1>
      <div className="ve-android-wave" aria-hidden>
        {[0, 1, 2, 3, 4].map((bar) => (
          <span key={bar} />
        ))}
      </div>
      <h2>Active Conversation</h2>
      <div className="ve-android-lines">
        {recent.length === 0 ? (
          <p className="ve-android-empty">Awaiting live transcripts...</p>
        ) : (
          <ul aria-label="Active Conversation">
            {recent.map((line) => {
              const interviewer = line.speaker === 'interviewer';
              return (
                <li
                  key={String(line.id)}
                  className={`ve-android-line ${interviewer ? 've-edge-interviewer' : 've-edge-user'}`}
                >
                  <div className="ve-android-line-head">
                    {interviewer ? INTERVIEWER_NAME : 'You'} • {hoursMinutesSeconds(line.created_at)}
                  </div>
                  <p>{line.message}</p>
                </li>
              );
            })}
          </ul>
        )}
      </div>
      <h2>Copilot Suggestion Cards</h2>
      <div className="ve-android-tray" aria-label="Copilot Suggestion Cards" tabIndex={0}>
        {answers.length === 0 ? (
          <article className="ve-android-card">
            <h3>No Live Suggestion</h3>
            <p>Waiting for interviewer audio stream...</p>
          </article>
        ) : (
          answers.map((answer) => {
            const code = answer.answer.includes('```');
            return (
              <article key={String(answer.id)} className="ve-android-card">
                <h3>
                  {code ? <Code size={16} aria-hidden /> : <MessageSquareQuote size={16} aria-hidden />}
                  {code ? 'Code Suggestion' : 'Behavioral pitch'}
                </h3>
                <p className="ve-android-card-text">{phoneAnswerText(answer.answer)}</p>
              </article>
            );
          })
        )}
      </div>
      <nav className="ve-android-nav" aria-label="Sections">
        {TABS.map(({ tab: each, label, Icon }) => (
          <button
            key={each}
            type="button"
            aria-pressed={tab === each}
            className="ve-android-tab"
            onClick={() => setTab(each)}
          >
            <Icon size={18} aria-hidden />
            <span>{label}</span>
          </button>
        ))}
      </nav>
    </div>
  );
}
