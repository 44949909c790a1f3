import { memo } from 'react';

import { formatShortDate } from '../shared/formatShortDate';
import { languageName } from '../shared/languages';
import { isOpen, type SessionRecord } from './dashboardTypes';

interface SessionRowProps {
  session: SessionRecord;
  expanded: boolean;
  onToggle: (id: string) => void;
  onRejoin: (id: string) => void;
}

/**
 * One interview: its title, facts, and Rejoin or its unfolding summary. A row whose session and
 * state are unchanged is not drawn again, so a search keystroke redraws only the list around it.
 */
export const SessionRow = memo(function SessionRow({
  session,
  expanded,
  onToggle,
  onRejoin,
}: SessionRowProps) {
  const open = isOpen(session);
  const id = String(session.id);
  const summary = session.summary_notes || '';
  const facts = [
    formatShortDate(session.created_at),
    session.mode === 'coding' ? 'Coding' : 'Behavioural',
    languageName(session.language),
  ].filter(Boolean);
  return (
    <li className="ve-dash-session">
      <div className="ve-dash-session-line">
        <div className="ve-dash-session-text">
          <strong title={session.title}>{session.title}</strong>
          <span className="ve-dash-facts">
            {open ? <b className="ve-dash-open">● Open</b> : <span>Ended</span>}
            {facts.map((fact) => (
              <span key={fact}> · {fact}</span>
            ))}
          </span>
        </div>
        {open ? (
          <button type="button" className="ve-button" onClick={() => onRejoin(id)}>
            Rejoin
          </button>
        ) : (
          <button
            type="button"
            className="ve-button ve-button-quiet"
            disabled={!summary}
            aria-expanded={expanded}
            onClick={() => onToggle(id)}
          >
            {expanded ? 'Hide' : 'Summary'}
          </button>
        )}
      </div>
      {expanded && summary && <p className="ve-dash-summary">{summary}</p>}
    </li>
  );
});
