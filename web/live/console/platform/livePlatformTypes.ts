// The shapes of the desktop-or-browser choice, apart from the choice itself, so that the
// variants and the chooser each import them and never one another.
import type {
  EarlyTranscription,
  ListeningLevels,
  Speaker,
  UtteranceConsumer,
} from '../../audio/listeningPipeline';

/** One listening period; `stop` may be called at any point, even while `start` is running. */
export interface Listening {
  start(): Promise<void>;
  stop(): void;
}

/** What a listening period is given; each platform takes the part it uses. */
export interface ListeningOptions {
  /** The session's language, for a speech recogniser. */
  language: string;
  /** Whether the shell reported that the call's sound can be captured. */
  callAudioAvailable: boolean;
  /** Takes each utterance heard as audio, to be transcribed. */
  consume: UtteranceConsumer;
  /** Starts transcribing an utterance that is still waiting out its closing pause. */
  transcribeEarly?: (wav: Blob, speaker: Speaker, voice: Blob | undefined) => EarlyTranscription;
  /** Takes the words of each final result of a speech recogniser. */
  onHeard: (text: string) => void;
  onLevels: (levels: ListeningLevels) => void;
  onNotice: (text: string) => void;
  /** Told once system audio has started (or has not) for this period. */
  onHearingCall: (hearing: boolean) => void;
  /** Told, with the reason, when listening has ended by itself and cannot go on. */
  onEnded: (reason: string) => void;
}

export interface LivePlatform {
  /**
   * Whether the desktop app's own parts are at hand: the call's sound and the level meters, the
   * floating panel, hiding from screen sharing, meeting apps.
   */
  readonly desktop: boolean;
  /** A new listening period, not yet started. */
  listen(options: ListeningOptions): Listening;
  /** A picture of the question on screen, as PNG. */
  takeScreenshot(): Promise<Blob>;
  /** Whether the picture leaves Velmo's own windows out (the desktop app takes them off the screen). */
  readonly screenshotLeavesOutVelmo: boolean;
}
