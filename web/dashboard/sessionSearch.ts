import { languageName } from '../shared/languages';
import type { SessionRecord } from './dashboardTypes';

/** The sessions whose title, company, role or language name holds the search text, in any case. */
export function matchingSessions(sessions: SessionRecord[], search: string): SessionRecord[] {
  const needle = search.trim().toLowerCase();
  if (!needle) return sessions;
  return sessions.filter((session) =>
    [session.title, session.company, session.role, languageName(session.language)].some(
      (field) => typeof field === 'string' && field.toLowerCase().includes(needle),
    ),
  );
}
