import type { Listening, ListeningOptions } from './livePlatformTypes';

export const NO_RECOGNISER = 'This browser cannot listen. Use Chrome, or type the question below.';
export const MICROPHONE_BLOCKED = 'Microphone blocked. Allow it in the address bar and try again.';

export const RECOGNITION_REFUSED =
  'This browser does not allow speech recognition on this page. Type the question below instead.';
export const NO_MICROPHONE =
  'No microphone could be opened. Plug one in or close the app that holds it, then press Start listening.';

export const microphoneProblem = (code: string) => `Microphone problem: ${code}.`;

/** Errors after which the recogniser fails again at every restart: listening ends with the reason. */
const FATAL_ERRORS: Record<string, string> = {
  'not-allowed': MICROPHONE_BLOCKED,
  'service-not-allowed': RECOGNITION_REFUSED,
  'audio-capture': NO_MICROPHONE,
};

interface RecognitionAlternative {
  transcript: string;
}
interface RecognitionResult {
  readonly length: number;
  readonly isFinal?: boolean;
  [index: number]: RecognitionAlternative;
}
interface RecognitionResultEvent {
  results: { readonly length: number; [index: number]: RecognitionResult };
}
interface RecognitionErrorEvent {
  error: string;
}

/** The part of the browser's speech recogniser that listening uses. */
export interface SpeechRecogniser {
  continuous: boolean;
  interimResults: boolean;
  lang: string;
  onresult: ((event: RecognitionResultEvent) => void) | null;
  onerror: ((event: RecognitionErrorEvent) => void) | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
}

type RecogniserClass = new () => SpeechRecogniser;

export function speechRecogniserClass(): RecogniserClass | null {
  const scope = window as unknown as {
    SpeechRecognition?: RecogniserClass;
    webkitSpeechRecognition?: RecogniserClass;
  };
  return scope.SpeechRecognition ?? scope.webkitSpeechRecognition ?? null;
}

/** Listening in a browser: its own speech recogniser, restarted whenever it ends by itself. */
export class BrowserListening implements Listening {
  private recogniser: SpeechRecogniser | null = null;
  private readonly options: ListeningOptions;

  constructor(options: ListeningOptions) {
    this.options = options;
  }

  async start(): Promise<void> {
    const Recogniser = speechRecogniserClass();
    if (!Recogniser) throw new Error(NO_RECOGNISER);
    const { language, onHeard, onNotice, onEnded } = this.options;
    const recogniser = new Recogniser();
    recogniser.continuous = true;
    recogniser.interimResults = false;
    recogniser.lang = language || 'en';
    recogniser.onresult = (event) => {
      const newest = event.results[event.results.length - 1];
      const words = newest?.[0]?.transcript ?? '';
      if (words.trim()) onHeard(words);
    };
    recogniser.onerror = (event) => {
      if (event.error === 'no-speech') return;
      const fatal = FATAL_ERRORS[event.error];
      if (!fatal) {
        onNotice(microphoneProblem(event.error));
        return;
      }
      if (this.recogniser !== recogniser) return;
      this.stop();
      onEnded(fatal);
    };
    recogniser.onend = () => {
      // The browser ends recognition after pauses; an interview goes on.
      if (this.recogniser !== recogniser) return;
      try {
        recogniser.start();
      } catch {
        // already running or refused: the next end tries again
      }
    };
    this.recogniser = recogniser;
    recogniser.start();
  }

  stop(): void {
    const recogniser = this.recogniser;
    this.recogniser = null;
    if (!recogniser) return;
    recogniser.onend = null;
    try {
      recogniser.stop();
    } catch {
      // a recogniser that never started cannot stop
    }
  }
}
