import type { SessionRecord } from '../../service/sessionFields';
import type { AnswerRecord, RecordId, SessionReply, TranscriptLine } from '../session/sessionRecords';

export interface SessionView {
  session: SessionRecord | null;
  lines: TranscriptLine[];
  answers: AnswerRecord[];
  ended: boolean;
  /** Seconds since the session began, as shown: never past the limit. */
  elapsed: number;
}

export const EMPTY_VIEW: SessionView = { session: null, lines: [], answers: [], ended: false, elapsed: 0 };

export const DEFAULT_LIMIT_MINUTES = 60;

/** Over when the service closed it or its time ran out on the service's side. */
export function sessionIsOver(session: SessionRecord | null | undefined): boolean {
  return Boolean(session && (session.closed_at || session.expired === true));
}

export function limitMinutes(session: SessionRecord | null | undefined): number {
  const minutes = Number(session?.max_minutes);
  return Number.isFinite(minutes) && minutes > 0 ? minutes : DEFAULT_LIMIT_MINUTES;
}

export function limitSeconds(session: SessionRecord | null | undefined): number {
  return limitMinutes(session) * 60;
}

/** Whole seconds from the start to the close (or to `now`), never negative. */
export function elapsedSeconds(session: SessionRecord | null | undefined, now: number): number {
  const start = Date.parse(session?.created_at ?? '');
  if (Number.isNaN(start)) return 0;
  const closed = session?.closed_at ? Date.parse(session.closed_at) : NaN;
  const end = Number.isNaN(closed) ? now : closed;
  return Math.max(0, Math.floor((end - start) / 1000));
}

// A record without a readable time is the newest there is: it was just added here.
function timeOf(record: { created_at?: string | null }): number {
  const time = Date.parse(record.created_at ?? '');
  return Number.isNaN(time) ? Number.POSITIVE_INFINITY : time;
}

function oldestFirst(a: { created_at?: string | null }, b: { created_at?: string | null }): number {
  const ta = timeOf(a);
  const tb = timeOf(b);
  return ta === tb ? 0 : ta < tb ? -1 : 1;
}

const sameId = (a: RecordId, b: RecordId) => String(a) === String(b);

function hasId(list: { id: RecordId }[], id: RecordId): boolean {
  return list.some((item) => sameId(item.id, id));
}

/** Whether every field `arrived` brings already has that value in `held`. */
function holdsAll(held: TranscriptLine, arrived: TranscriptLine): boolean {
  return (Object.keys(arrived) as (keyof TranscriptLine)[]).every((key) =>
    Object.is(held[key], arrived[key]),
  );
}

// A poll brings every line again: the lines it leaves as they were stay the same objects, and the
// list the same list, so neither the rows nor the list are drawn again every two seconds.
function mergeLines(held: TranscriptLine[], arrived: TranscriptLine[]): TranscriptLine[] {
  const merged = held.slice();
  let changed = false;
  for (const line of arrived) {
    const at = merged.findIndex((known) => sameId(known.id, line.id));
    if (at < 0) merged.push(line);
    else if (!holdsAll(merged[at], line)) merged[at] = { ...merged[at], ...line };
    else continue;
    changed = true;
  }
  return changed ? merged.sort(oldestFirst) : held;
}

function mergeAnswers(held: AnswerRecord[], arrived: AnswerRecord[]): AnswerRecord[] {
  const fresh: AnswerRecord[] = [];
  for (const answer of arrived) {
    if (!hasId(held, answer.id) && !hasId(fresh, answer.id)) fresh.push(answer);
  }
  // Nothing new keeps the held order, including answers put first straight from a reply.
  if (fresh.length === 0) return held;
  return [...fresh, ...held].sort((a, b) => oldestFirst(b, a));
}

/** Folds one fetch of the session into what the console holds. */
export function mergeSessionState(view: SessionView, reply: SessionReply): SessionView {
  const session = reply.session ?? view.session;
  const lines = Array.isArray(reply.transcripts) ? mergeLines(view.lines, reply.transcripts) : view.lines;
  const answers = Array.isArray(reply.answers) ? mergeAnswers(view.answers, reply.answers) : view.answers;
  return { ...view, session, lines, answers, ended: sessionIsOver(session) };
}

/** A line from a post goes at the end unless it is already held. */
export function withLine(lines: TranscriptLine[], line: TranscriptLine | null | undefined): TranscriptLine[] {
  if (!line || line.id === undefined || line.id === null || hasId(lines, line.id)) return lines;
  return [...lines, line];
}

/** An answer from a reply goes first unless it is already held. */
export function withAnswerFirst(
  answers: AnswerRecord[],
  answer: AnswerRecord | null | undefined,
): AnswerRecord[] {
  if (!answer || answer.id === undefined || answer.id === null || hasId(answers, answer.id)) return answers;
  return [answer, ...answers];
}

/**
 * The clock: elapsed time capped at the limit, and the session over once an open one reaches its
 * limit, before the service has said so.
 */
export function clockTicked(view: SessionView, now: number): SessionView {
  const { session } = view;
  if (!session) return view;
  const limit = limitSeconds(session);
  const raw = elapsedSeconds(session, now);
  const elapsed = Math.min(raw, limit);
  const ended = view.ended || (!session.closed_at && raw >= limit);
  return elapsed === view.elapsed && ended === view.ended ? view : { ...view, elapsed, ended };
}

export type SessionEvent =
  | { type: 'fetched'; reply: SessionReply; now: number }
  | { type: 'ticked'; now: number }
  | { type: 'line-posted'; line?: TranscriptLine | null; answer?: AnswerRecord | null }
  | { type: 'answer-arrived'; answer?: AnswerRecord | null }
  | { type: 'screenshot-answered'; answer?: AnswerRecord | null }
  | { type: 'auto-answer-set'; on: boolean }
  | { type: 'session-replaced'; session?: SessionRecord | null }
  | { type: 'extended'; session?: SessionRecord | null; now: number }
  | { type: 'refused-as-over' };

export function sessionReducer(view: SessionView, event: SessionEvent): SessionView {
  switch (event.type) {
    case 'fetched':
      return clockTicked(mergeSessionState(view, event.reply), event.now);
    case 'ticked':
      return clockTicked(view, event.now);
    case 'line-posted': {
      const lines = withLine(view.lines, event.line);
      const answers = withAnswerFirst(view.answers, event.answer);
      return lines === view.lines && answers === view.answers ? view : { ...view, lines, answers };
    }
    case 'answer-arrived':
    case 'screenshot-answered': {
      // A poll may have brought the answer before its reply did.
      const answers = withAnswerFirst(view.answers, event.answer);
      return answers === view.answers ? view : { ...view, answers };
    }
    case 'auto-answer-set':
      return view.session ? { ...view, session: { ...view.session, auto_answer: event.on } } : view;
    case 'session-replaced':
      return event.session ? { ...view, session: event.session } : view;
    case 'extended':
      if (!event.session) return view;
      return clockTicked({ ...view, session: event.session, ended: false }, event.now);
    case 'refused-as-over':
      return view.ended ? view : { ...view, ended: true };
  }
}
