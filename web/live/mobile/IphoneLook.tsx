import { ArrowLeft, Mic, Settings } from 'lucide-react';
import { Link } from 'react-router-dom';

import { hoursMinutes } from './clockTimes';
import type { CompanionState } from './companionState';
import { phoneAnswerText } from './phoneAnswerText';

/** One paragraph: the phone's card has no room for the answer's own line breaks. */
const oneParagraph = (text: string) => text.replace(/\s*\n\s*/g, ' ').trim();

export function IphoneLook({ lines, answers, status, title }: CompanionState) {
  const latest = answers[0];
  return (
    <div className="ve-ios">
      <div className="ve-ios-capsule" role="status">
        <Mic size={14} aria-hidden />
        <span>{status}</span>
      </div>
      <header className="ve-ios-head">
        <Link to="/dashboard" className="ve-ios-back" aria-label="Back to the dashboard">
          <ArrowLeft size={20} aria-hidden />
        </Link>
        <h1>Velmo Interview AI</h1>
        <Settings size={20} className="ve-ios-settings" aria-hidden />
      </header>
      <section className="ve-ios-card" aria-label="Current Session Details">
        <h2>Current Session Details</h2>
        <p className="ve-ios-title">{title}</p>
      </section>
      <h2 className="ve-ios-heading">AI Live Suggestions</h2>
      <section className="ve-ios-card ve-ios-suggestion" aria-label="AI Suggestion">
        <h3>AI Suggestion</h3>
        {latest ? (
          <>
            <p className="ve-ios-question">Q: &ldquo;{latest.question}&rdquo;</p>
            <p className="ve-ios-answer">{oneParagraph(phoneAnswerText(latest.answer))}</p>
          </>
        ) : (
          <p className="ve-ios-waiting">
            <em>Waiting for the interviewer&apos;s question...</em>
          </p>
        )}
      </section>
      <h2 className="ve-ios-heading">Real-time Transcript Logs</h2>
      <div className="ve-ios-logs" aria-label="Real-time Transcript Logs" tabIndex={0}>
        {lines.length === 0 ? (
          <p className="ve-ios-empty">No speech logs yet.</p>
        ) : (
          <ul>
            {lines.map((line) => {
              const interviewer = line.speaker === 'interviewer';
              return (
                <li key={String(line.id)}>
                  <span className="ve-ios-time">[{hoursMinutes(line.created_at)}]</span>{' '}
                  <b className={interviewer ? 've-speaker-interviewer' : 've-speaker-user'}>
                    {interviewer ? 'Interviewer' : 'Candidate'}:
                  </b>{' '}
                  {line.message}
                </li>
              );
            })}
          </ul>
        )}
      </div>
    </div>
  );
}
