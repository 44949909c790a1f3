import { serviceRequest } from '../../service/serviceRequest';

export interface SoundTestReply {
  /** What the service heard, trimmed; empty when it heard no words. */
  text: string;
  /** The language codes its transcription understands; null when it did not say. */
  languages: string[] | null;
}

/** Sends one recording to the service's sound test, outside any interview session. */
export async function soundTest(
  recording: Blob,
  fileName: string,
  language: string,
): Promise<SoundTestReply> {
  const form = new FormData();
  form.append('audio', recording, fileName);
  form.append('language', language || 'en');
  const reply = await serviceRequest<{ text?: unknown; languages?: unknown }>('/api/sound-test', {
    method: 'POST',
    form,
  });
  const languages = Array.isArray(reply?.languages)
    ? reply.languages.filter((code): code is string => typeof code === 'string')
    : null;
  return { text: typeof reply?.text === 'string' ? reply.text.trim() : '', languages };
}
