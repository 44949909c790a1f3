/** The card's two sources: the user's microphone and the call (the interviewer). */
export type SoundSource = 'mic' | 'system';

export type Levels = Record<SoundSource, number>;

/** What the service heard from each source; a source is absent before a check has heard it. */
export type HeardTexts = Partial<Record<SoundSource, string>>;

/** "new": saved by this check; "short": too little speech and none stored; "saved": one is stored. */
export type VoiceStatus = 'new' | 'short' | 'saved' | '';

/** One chunk's level, when it arrived. */
export interface LevelMark {
  source: SoundSource;
  at: number;
  level: number;
}

/** One sentence of the check, timed as the live console would hear it. */
export interface SentenceTiming {
  source: SoundSource;
  /** From the sentence's last voiced chunk to its text. */
  totalMs: number;
  /** The part of it spent waiting for the pause that ends a sentence. */
  pauseMs: number;
}

/** What a check measured for the ready check. */
export interface Measured {
  desktop: boolean;
  /** Whether the call's sound was captured during the check. */
  callHeard: boolean;
  marks: LevelMark[];
  sentence: SentenceTiming | null;
  /** Whether the browser has a speech recogniser (browser check only). */
  recogniser?: boolean;
  /** The languages the service's transcription hears well; null when it did not say. */
  languages: string[] | null;
  /** Every language it writes down at all; null or absent when it did not say. */
  supported?: string[] | null;
}

export interface CheckOutcome {
  heard: HeardTexts;
  /** The service's sentence on a recording it wrote no words of, by source; absent when it gave none. */
  details?: HeardTexts;
  /** Notes on what failed along the way; empty when nothing did. */
  note: string;
  /** The voice status this check leads to; null leaves it as it was. */
  voiceStatus: VoiceStatus | null;
  measured: Measured;
}

export interface CheckSettings {
  language: string;
  systemAudio: boolean;
}

/** How a running check reaches its card. */
export interface CheckView {
  showLevels(levels: Partial<Levels>): void;
  showCountdown(seconds: number): void;
  /** The operation that stops whatever the check has started; the card runs it when it leaves. */
  setCleanUp(cleanUp: () => void): void;
  /** Aborted when the card leaves the screen: the check stops where it is. */
  signal: AbortSignal;
}
