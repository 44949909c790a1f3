import type { SessionRecord } from '../../service/sessionFields';

// The records of one interview session as the service sends them, with the fields the console
// and the panel read.

export type RecordId = string | number;

export interface TranscriptLine {
  id: RecordId;
  speaker: string;
  message: string;
  is_question?: boolean;
  created_at?: string | null;
  [field: string]: unknown;
}

export interface AnswerRecord {
  id: RecordId;
  question: string;
  answer: string;
  created_at?: string | null;
  [field: string]: unknown;
}

/** What GET /api/sessions/{id} brings. */
export interface SessionReply {
  session?: SessionRecord | null;
  transcripts?: TranscriptLine[] | null;
  answers?: AnswerRecord[] | null;
}
