import type { SessionRecord } from '../service/sessionFields';

export type { SessionRecord };

export type Section = 'new' | 'history' | 'docs' | 'guide' | 'settings';

/** One of the user's documents as the service lists it. */
export interface DocumentRecord {
  id: string | number;
  filename: string;
  created_at?: string | null;
  /** Characters of text the service took from the file; absent or zero when it found none. */
  characters?: number | null;
}

/** One of the user's CVs. */
export interface CvRecord {
  id: string | number;
  title: string;
  is_primary: boolean;
  ats_score?: number | null;
}

/** A session is open until it is closed or has run out of time. */
export function isOpen(session: SessionRecord): boolean {
  return !session.closed_at && !session.expired;
}

/** What the notices show; each setter empties its notice with ''. */
export interface Notices {
  showError: (text: string) => void;
  showSuccess: (text: string) => void;
}
