import type { AnswerRecord, RecordId, SessionReply, TranscriptLine } from '../session/sessionRecords';

export type CompanionStatus = 'Syncing...' | 'SYNCING' | 'Session ended' | 'Sync error';

/** What the phone view holds: it only ever gains lines and answers while it is open. */
export interface CompanionState {
  lines: TranscriptLine[];
  answers: AnswerRecord[];
  status: CompanionStatus;
  title: string;
}

export const initialCompanion: CompanionState = {
  lines: [],
  answers: [],
  status: 'Syncing...',
  title: '',
};

const key = (id: RecordId) => String(id);

function timeOf(record: { created_at?: string | null }): number {
  const at = Date.parse(record.created_at ?? '');
  return Number.isNaN(at) ? -Infinity : at;
}

/**
 * A successful poll: unseen lines go to the end in the reply's order, unseen answers in front,
 * newest first; what is already held is never changed or moved.
 */
export function companionSynced(state: CompanionState, reply: SessionReply): CompanionState {
  const heldLines = new Set(state.lines.map((line) => key(line.id)));
  const newLines: TranscriptLine[] = [];
  for (const line of reply.transcripts ?? []) {
    if (heldLines.has(key(line.id))) continue;
    heldLines.add(key(line.id));
    newLines.push(line);
  }
  const heldAnswers = new Set(state.answers.map((answer) => key(answer.id)));
  const newAnswers: AnswerRecord[] = [];
  for (const answer of reply.answers ?? []) {
    if (heldAnswers.has(key(answer.id))) continue;
    heldAnswers.add(key(answer.id));
    newAnswers.push(answer);
  }
  newAnswers.sort((a, b) => timeOf(b) - timeOf(a));
  const session = reply.session;
  return {
    lines: newLines.length > 0 ? [...state.lines, ...newLines] : state.lines,
    answers: newAnswers.length > 0 ? [...newAnswers, ...state.answers] : state.answers,
    title: typeof session?.title === 'string' ? session.title : '',
    status: session?.closed_at ? 'Session ended' : 'SYNCING',
  };
}

/** A failed poll keeps everything it had. */
export function companionFailed(state: CompanionState): CompanionState {
  return { ...state, status: 'Sync error' };
}
