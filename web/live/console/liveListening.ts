import { invokeShell } from '../../shell/bridge';
import { failureText } from './liveActions';
import {
  type ListeningLevels,
  startListeningPipeline,
  type UtteranceConsumer,
} from '../audio/listeningPipeline';
import { loadVoiceSample } from '../audio/voiceSample';

export const NO_RECOGNISER = 'This browser cannot listen. Use Chrome, or type the question below.';
export const MICROPHONE_BLOCKED = 'Microphone blocked. Allow it in the address bar and try again.';
export const LISTENING_WITH_VOICE =
  'Velmo is listening through your microphone and tells you apart from the interviewer by your voice. Use your speakers (not headphones) so it hears the interviewer.';
export const LISTENING_WITHOUT_VOICE =
  'Velmo is listening through your microphone. Use your speakers (not headphones) so it hears the interviewer, and run the Sound check once so Velmo learns your voice.';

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

/** One listening period; `stop` may be called at any point, even while `start` is running. */
export interface Listening {
  start(): Promise<void>;
  stop(): void;
}

export interface DesktopListeningOptions {
  callAudioAvailable: boolean;
  consume: UtteranceConsumer;
  onLevels: (levels: ListeningLevels) => void;
  onNotice: (text: string) => void;
  /** Told once system audio has started for this period. */
  onHearingCall: (hearing: boolean) => void;
}

/** Listening inside the desktop app: the call and the microphone through the shell's captures. */
export class DesktopListening implements Listening {
  private stopPipeline: (() => void) | null = null;
  private stopped = false;
  private readonly options: DesktopListeningOptions;

  constructor(options: DesktopListeningOptions) {
    this.options = options;
  }

  async start(): Promise<void> {
    const { callAudioAvailable, consume, onLevels, onNotice, onHearingCall } = this.options;
    let hearingCall = false;
    if (callAudioAvailable) {
      try {
        await invokeShell('start_system_audio');
        hearingCall = true;
      } catch (failure) {
        // The microphone alone still makes an interview possible.
        onNotice(failureText(failure));
      }
    }
    onHearingCall(hearingCall);
    await invokeShell('start_audio_capture', { source: 'mic' });
    if (this.stopped) {
      // Stopped while the captures were starting: they started after the stop asked them to end.
      this.stopCaptures();
      return;
    }
    const voiceSample = hearingCall ? null : loadVoiceSample();
    this.stopPipeline = startListeningPipeline({
      systemAudio: hearingCall,
      consume,
      onLevels,
      voiceSample,
    }).stop;
    if (!hearingCall) onNotice(voiceSample ? LISTENING_WITH_VOICE : LISTENING_WITHOUT_VOICE);
  }

  stop(): void {
    this.stopped = true;
    // Unsubscribes, then flushes: the utterance in progress still goes to transcription.
    this.stopPipeline?.();
    this.stopPipeline = null;
    this.stopCaptures();
  }

  private stopCaptures(): void {
    for (const source of ['mic', 'system']) {
      invokeShell('stop_audio_capture', { source }).catch(() => {});
    }
  }
}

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

export interface BrowserListeningOptions {
  language: string;
  /** Gets each final result's words; reads the microphone role of the moment itself. */
  onHeard: (text: string) => void;
  onNotice: (text: string) => void;
  /** Told, with the reason, when listening has ended by itself and cannot go on. */
  onEnded: (reason: string) => void;
}

/** Listening in a browser: its own speech recogniser, restarted whenever it ends by itself. */
export class BrowserListening implements Listening {
  private recogniser: SpeechRecogniser | null = null;
  private readonly options: BrowserListeningOptions;

  constructor(options: BrowserListeningOptions) {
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
