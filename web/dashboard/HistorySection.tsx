import { useMemo } from 'react';

import type { SessionRecord } from './dashboardTypes';
import { matchingSessions } from './sessionSearch';
import { SessionRow } from './SessionRow';

export interface SessionListProps {
  sessions: SessionRecord[];
  expanded: string | null;
  onToggle: (id: string) => void;
  onRejoin: (id: string) => void;
}

interface HistoryProps extends SessionListProps {
  search: string;
  onSearch: (text: string) => void;
  onNew: () => void;
}

export function SessionList({ sessions, expanded, onToggle, onRejoin }: SessionListProps) {
  return (
    <ul className="ve-dash-sessions">
      {sessions.map((session) => (
        <SessionRow
          key={session.id}
          session={session}
          expanded={expanded === String(session.id)}
          onToggle={onToggle}
          onRejoin={onRejoin}
        />
      ))}
    </ul>
  );
}

/** Every interview, with a search over name, company, role and language. */
export function HistorySection({ sessions, search, onSearch, onNew, ...list }: HistoryProps) {
  const shown = useMemo(() => matchingSessions(sessions, search), [sessions, search]);
  if (sessions.length === 0) {
    return (
      <section className="ve-card ve-dash-card ve-dash-empty">
        <p>No interviews yet.</p>
        <button type="button" className="ve-button" onClick={onNew}>
          Start your first interview
        </button>
      </section>
    );
  }
  return (
    <section className="ve-card ve-dash-card">
      <input
        type="search"
        className="ve-dash-search"
        placeholder="Search by name, company, role or language"
        aria-label="Search interviews"
        value={search}
        onChange={(e) => onSearch(e.target.value)}
      />
      {shown.length === 0 ? (
        <p className="ve-dash-muted">No interview matches “{search}”.</p>
      ) : (
        <SessionList sessions={shown} {...list} />
      )}
    </section>
  );
}
