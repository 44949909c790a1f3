import type { SessionRecord } from '../../../service/sessionFields';
import type { SpeechModel } from '../../../service/speechModel';
import { modelSentence } from '../../../shared/speechModel/speechModelTexts';
import { limitMinutes } from '../sessionState';

/** Below this many seconds left, an extension is offered. */
export const EXTENSION_OFFER_SECONDS = 600;

export function timeLeft(session: SessionRecord | null, elapsed: number): number {
  return Math.max(0, limitMinutes(session) * 60 - elapsed);
}

export function extensionOffered(session: SessionRecord | null, elapsed: number): boolean {
  return Boolean(
    session?.can_extend === true &&
    !session.closed_at &&
    timeLeft(session, elapsed) < EXTENSION_OFFER_SECONDS,
  );
}

export function isCoding(session: SessionRecord | null): boolean {
  return session?.mode === 'coding';
}

export function autoAnswerOn(session: SessionRecord | null): boolean {
  return session?.auto_answer !== false;
}

export function subtitle(session: SessionRecord | null): string {
  const parts = [session?.role, session?.company].filter(
    (part): part is string => typeof part === 'string' && part !== '',
  );
  const joined = parts.join(' · ');
  if (joined && joined !== session?.title) return joined;
  const kind = isCoding(session) ? 'Coding interview' : 'Interview';
  return `${kind} · ${(session?.language || 'en').toUpperCase()}`;
}

export interface Status {
  live: boolean;
  text: string;
}

export function status(ended: boolean, listening: boolean, desktop: boolean, hearingCall: boolean): Status {
  if (ended) return { live: false, text: 'Ended' };
  if (!listening) return { live: false, text: 'Not listening' };
  if (!desktop) return { live: true, text: 'Listening' };
  return { live: true, text: hearingCall ? 'Hearing the call and you' : 'Hearing your microphone' };
}

/** Hours and minutes of a line, in the user's own clock style; a line without a time is from now. */
export function lineTime(createdAt: string | null | undefined): string {
  const parsed = createdAt ? new Date(createdAt) : new Date();
  const when = Number.isNaN(parsed.getTime()) ? new Date() : parsed;
  return when.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
}

export function meetingBanner(names: string[]): string {
  return `${names.join(', ')} is open. Press Start listening when the interview begins.`;
}

/**
 * What waits for the service, and that nothing needs doing about it; `model` is the speech model
 * it waits for, when the service turned it away until the model is there; `busy`, that the
 * service is there but still working through earlier recordings.
 */
export function waitingBanner(count: number, model: SpeechModel | null = null, busy = false): string {
  const one = count === 1;
  const lines = one ? '1 line' : `${count} lines`;
  if (!model && busy) {
    const sends = one ? 'sends it' : 'sends them, in order,';
    return `${lines} ${one ? 'waits' : 'wait'} while Velmo catches up with earlier recordings. Velmo ${sends} in a few seconds.`;
  }
  if (!model) {
    const sends = one ? 'sends it' : 'sends them, in order,';
    return `${lines} waiting for the connection. Velmo ${sends} as soon as it reaches the service again.`;
  }
  const wait = `${lines} ${one ? 'waits' : 'wait'} for the speech model`;
  const sentence = modelSentence(model);
  if (model.state === 'failed') return `${wait}. ${sentence}`;
  const later = `Velmo writes ${one ? 'it' : 'them'} down once it is there.`;
  return sentence ? `${wait} (${sentence.replace(/\.$/, '')}). ${later}` : `${wait}. ${later}`;
}
