import type { SpeechModel } from '../../service/speechModel';
import { languageNameInEnglish, understands } from '../languages';

/** What the service said of the model, or what it means when it said nothing; empty when it is ready. */
export function modelSentence(model: SpeechModel | null): string {
  if (!model || model.state === 'ready') return '';
  if (model.sentence) return model.sentence;
  switch (model.state) {
    case 'downloading':
      return `Downloading the speech model: ${model.percent} %`;
    case 'failed':
      return 'The speech model could not be downloaded. Check the internet connection, then restart Velmo.';
    case 'missing':
      return 'The speech model is not on this computer yet. Restart Velmo to download it.';
  }
}

/** A sentence ending in its full stop, for another to follow. */
export function withStop(sentence: string): string {
  return /[.!?…]$/.test(sentence) ? sentence : `${sentence}.`;
}

/** The languages a transcription writes down: those it hears well, and every one it writes at all. */
export interface WrittenLanguages {
  heard: readonly string[];
  supported: readonly string[];
}

/**
 * What the user must know of the interview language before relying on what Velmo hears: empty
 * when it is heard well, or when the lists are not known.
 */
export function languageNotice(language: string, languages: WrittenLanguages | null): string {
  if (!languages || (languages.heard.length === 0 && languages.supported.length === 0)) return '';
  const code = language || 'en';
  if (understands(languages.heard, code)) return '';
  const name = languageNameInEnglish(code);
  if (understands(languages.supported, code)) {
    return `Velmo hears ${name} less reliably than English. Check the lines it writes, and type a question it missed.`;
  }
  return `Velmo cannot write down ${name}. Type the interviewer's questions into the box, or choose English as the interview language.`;
}
