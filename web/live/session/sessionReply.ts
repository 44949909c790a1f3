import type { SessionRecord } from '../../service/sessionFields';
import type { AnswerRecord, RecordId, SessionReply, TranscriptLine } from './sessionRecords';

// The service's reply reaches the screens only through this reader: a field of the wrong shape
// must cost that field, never the window.

type Fields = Record<string, unknown>;

const isRecord = (value: unknown): value is Fields =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const isId = (value: unknown): value is RecordId =>
  (typeof value === 'string' && value !== '') || (typeof value === 'number' && Number.isFinite(value));

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);

/** Fields the screens show as text: anything else in them is dropped. */
const SESSION_TEXTS = ['title', 'mode', 'language', 'company', 'role', 'created_at', 'closed_at', 'summary'];

export function readSession(value: unknown): SessionRecord | null {
  if (!isRecord(value)) return null;
  const session: Fields = { ...value };
  for (const field of SESSION_TEXTS) {
    if (field in session && session[field] !== null && typeof session[field] !== 'string')
      delete session[field];
  }
  return session as SessionRecord;
}

function readList<T>(value: unknown, read: (item: Fields & { id: RecordId }) => T): T[] | null {
  if (!Array.isArray(value)) return null;
  return value.filter((item): item is Fields & { id: RecordId } => isRecord(item) && isId(item.id)).map(read);
}

const readLine = (item: Fields & { id: RecordId }): TranscriptLine => ({
  ...item,
  speaker: text(item.speaker),
  message: text(item.message),
  is_question: item.is_question === true,
  created_at: textOrNull(item.created_at),
});

const readAnswer = (item: Fields & { id: RecordId }): AnswerRecord => ({
  ...item,
  question: text(item.question),
  answer: text(item.answer),
  created_at: textOrNull(item.created_at),
});

/**
 * The session fetch as the screens read it: a session record or none, and lists of well-formed
 * lines and answers, or none where the reply held no list.
 */
export function readSessionReply(reply: unknown): SessionReply {
  const fields = isRecord(reply) ? reply : {};
  return {
    session: readSession(fields.session),
    transcripts: readList(fields.transcripts, readLine),
    answers: readList(fields.answers, readAnswer),
  };
}

function readOne<T>(value: unknown, read: (item: Fields & { id: RecordId }) => T): T | null {
  return isRecord(value) && isId(value.id) ? read(value as Fields & { id: RecordId }) : null;
}

/** What a reply to a post, an answer request or a screenshot brings: a line, an answer, an error. */
export interface ActionReply {
  transcript: TranscriptLine | null;
  answer: AnswerRecord | null;
  error: string;
}

export function readActionReply(reply: unknown): ActionReply {
  const fields = isRecord(reply) ? reply : {};
  return {
    transcript: readOne(fields.transcript, readLine),
    answer: readOne(fields.answer, readAnswer),
    error: text(fields.error),
  };
}
