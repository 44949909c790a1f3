export interface SessionRecord {
  id: string;
  title?: string;
  mode?: 'coding' | 'non-coding' | string;
  language?: string;
  company?: string | null;
  role?: string | null;
  created_at?: string | null;
  closed_at?: string | null;
  is_open?: boolean;
  summary?: string | null;
  max_minutes?: number | null;
  can_extend?: boolean;
  auto_answer?: boolean;
  summary_notes?: string | null;
  expired?: boolean;
  [field: string]: unknown;
}

/**
 * Adds the two fields screens read to decide whether a session is over. A session the service
 * left neither closed nor open ran out of time on its side: that is `expired`.
 */
export function withSessionFields<T extends Record<string, unknown> | null | undefined>(session: T): T {
  if (session === null || session === undefined || typeof session !== 'object') return session;
  const closedAt = session.closed_at;
  return {
    ...session,
    summary_notes: session.summary,
    expired: !closedAt && !session.is_open,
  };
}
