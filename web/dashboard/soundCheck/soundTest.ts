import { acceptSpeechModel, speechModelOf } from '../../service/speechModel';
import { serviceRequest } from '../../service/serviceRequest';

export interface SoundTestReply {
  /** What the service heard, trimmed; empty when it heard no words. */
  text: string;
  /** The language codes its transcription hears well; null when it did not say. */
  languages: string[] | null;
  /** Every language code it writes down at all; null when it did not say. */
  supported: string[] | null;
  /** The service's sentence for the user about this recording; empty when it had none. */
  detail: string;
}

const codes = (value: unknown) =>
  Array.isArray(value) ? value.filter((code): code is string => typeof code === 'string') : null;

/** Sends one recording to the service's sound test, outside any interview session. */
export async function soundTest(
  recording: Blob,
  fileName: string,
  language: string,
): Promise<SoundTestReply> {
  const form = new FormData();
  form.append('audio', recording, fileName);
  form.append('language', language || 'en');
  let reply: { text?: unknown; languages?: unknown; supported?: unknown; detail?: unknown };
  try {
    reply = await serviceRequest('/api/sound-test', { method: 'POST', form });
  } catch (failure) {
    // Turned away while the speech model is on its way: the card shows how far it is.
    acceptSpeechModel(speechModelOf(failure));
    throw failure;
  }
  return {
    text: typeof reply?.text === 'string' ? reply.text.trim() : '',
    languages: codes(reply?.languages),
    supported: codes(reply?.supported),
    detail: typeof reply?.detail === 'string' ? reply.detail.trim() : '',
  };
}
