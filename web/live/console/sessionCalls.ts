import type { SessionRecord } from '../../service/sessionFields';
import { acceptSpeechModel, speechModelOf } from '../../service/speechModel';
import { ServiceError } from '../../service/ServiceError';
import { serviceRequest } from '../../service/serviceRequest';
import { sessionPath } from '../session/fetchSession';
import type { TranscriptLine } from '../session/sessionRecords';
import { type ActionReply, readActionReply, readSession } from '../session/sessionReply';

export type AnswerMode = 'auto' | 'now';

export interface Segment {
  speaker: string;
  text: string;
}

const FALLBACK = 'Something went wrong. Try again.';

/**
 * What the user reads for a failure: a service error's or platform error's message, or the text
 * itself when the shell failed a command (its errors are plain strings).
 */
export function failureText(failure: unknown): string {
  if (typeof failure === 'string') return failure || FALLBACK;
  const message = (failure as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message ? message : FALLBACK;
}

/** Whether the service refused because the session is over. */
export function isSessionOver(failure: unknown): boolean {
  return failure instanceof ServiceError && failure.status === 409;
}

export function isNotFound(failure: unknown): boolean {
  return failure instanceof ServiceError && failure.status === 404;
}

/** The reply's segments, or its one text under the speaker the pipeline gave. */
export function segmentsOf(reply: unknown, speaker: string): Segment[] {
  const record = (reply ?? {}) as { segments?: unknown; text?: unknown };
  if (Array.isArray(record.segments)) {
    return record.segments.map((item) => {
      const segment = (item ?? {}) as { speaker?: unknown; text?: unknown };
      return {
        speaker: typeof segment.speaker === 'string' && segment.speaker ? segment.speaker : speaker,
        text: typeof segment.text === 'string' ? segment.text : '',
      };
    });
  }
  return [{ speaker, text: typeof record.text === 'string' ? record.text : '' }];
}

export interface Transcription {
  segments: Segment[];
  /** The service's sentence for the user about this utterance; empty when it had none. */
  detail: string;
}

export async function transcribe(
  id: string,
  wav: Blob,
  speaker: string,
  voice?: Blob | null,
): Promise<Transcription> {
  const form = new FormData();
  form.append('audio', wav, 'speech.wav');
  form.append('sessionId', id);
  if (voice) form.append('voice', voice, 'voice.wav');
  let reply: unknown;
  try {
    reply = await serviceRequest<unknown>('/api/transcribe', { method: 'POST', form });
  } catch (failure) {
    // Turned away while the speech model is on its way: the console shows how far it is.
    acceptSpeechModel(speechModelOf(failure));
    throw failure;
  }
  const detail = (reply as { detail?: unknown } | null)?.detail;
  return { segments: segmentsOf(reply, speaker), detail: typeof detail === 'string' ? detail.trim() : '' };
}

/** A transcription's segments; its sentence for the user, when it has one, goes to `tell`. */
export function segmentsTelling(tell: (text: string) => void) {
  return ({ segments, detail }: Transcription): Segment[] => {
    if (detail) tell(detail);
    return segments;
  };
}

/** Posts one transcript line; `key`, sent as its client id, makes a repeat of the post harmless. */
export async function postLine(
  id: string,
  speaker: string,
  text: string,
  answer: AnswerMode,
  key?: string,
): Promise<ActionReply> {
  const reply = await serviceRequest<unknown>(`${sessionPath(id)}/transcript`, {
    method: 'POST',
    body: key
      ? { speaker, text: text.trim(), answer, client_id: key }
      : { speaker, text: text.trim(), answer },
  });
  return readActionReply(reply);
}

export async function answerLine(id: string, transcriptId: TranscriptLine['id']): Promise<ActionReply> {
  const reply = await serviceRequest<unknown>(`${sessionPath(id)}/answer`, {
    method: 'POST',
    body: { transcript_id: transcriptId },
  });
  return readActionReply(reply);
}

/** `leftOutVelmo`: the picture was taken with Velmo's own windows off the screen. */
export async function sendScreenshot(id: string, png: Blob, leftOutVelmo = false): Promise<ActionReply> {
  const form = new FormData();
  form.append('image', png, 'screenshot.png');
  if (leftOutVelmo) form.append('left_out_velmo', 'true');
  return readActionReply(
    await serviceRequest<unknown>(`${sessionPath(id)}/screenshot`, { method: 'POST', form }),
  );
}

/** The session record a reply brings, or none. */
const sessionOf = (reply: unknown): SessionRecord | null =>
  readSession((reply as { session?: unknown } | null)?.session);

export async function setAutoAnswer(id: string, on: boolean): Promise<SessionRecord | null> {
  const reply = await serviceRequest<unknown>(sessionPath(id), {
    method: 'PATCH',
    body: { auto_answer: on },
  });
  return sessionOf(reply);
}

export async function extendSession(id: string, client: 'desktop' | 'web'): Promise<SessionRecord | null> {
  const reply = await serviceRequest<unknown>(`${sessionPath(id)}/extend`, {
    method: 'POST',
    body: { client },
  });
  return sessionOf(reply);
}

export function closeSession(id: string) {
  return serviceRequest<unknown>(`${sessionPath(id)}/close`, { method: 'POST' });
}
