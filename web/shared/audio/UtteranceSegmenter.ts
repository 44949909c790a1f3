import { analyseFrames, chunkLevel } from './chunkAudio';

export interface UtteranceTiming {
  /** Wall-clock milliseconds at which the first voiced chunk began. */
  start: number;
  /** Wall-clock milliseconds at which the last voiced chunk arrived. */
  end: number;
}

export type UtteranceHandler = (samples: Float32Array, rate: number, timing: UtteranceTiming) => void;

export interface SegmenterLimits {
  silenceMs?: number;
  maxMs?: number;
  minSpeechMs?: number;
  /** The wall clock; tests pass their own. */
  now?: () => number;
}

const START_NOISE = 0.002;
const NOISE_CAP = 0.02;
const THRESHOLD_FLOOR = 0.0007;
/** Three voiced 20 ms frames make a chunk speech; two clicks do not. */
const VOICED_CHUNK_MS = 60;

/**
 * Cuts one source's stream of chunks into utterances: speech that starts with a voiced chunk
 * (plus the chunk before it, so the first syllable is not clipped) and ends after a pause or at
 * the length limit. The noise floor adapts so a hissing line does not count as talk.
 */
export class UtteranceSegmenter {
  readonly onUtterance: UtteranceHandler;
  readonly silenceMs: number;
  readonly maxMs: number;
  readonly minSpeechMs: number;
  noise = START_NOISE;
  prev: Float32Array | null = null;
  parts: Float32Array[] = [];
  rate = 48000;
  speechMs = 0;
  quietMs = 0;
  totalMs = 0;
  start = 0;
  lastSpeech = 0;
  speaking = false;
  chunkMs = 0;
  private readonly now: () => number;

  constructor(onUtterance: UtteranceHandler, limits: SegmenterLimits = {}) {
    this.onUtterance = onUtterance;
    this.silenceMs = limits.silenceMs ?? 1200;
    this.maxMs = limits.maxMs ?? 25000;
    this.minSpeechMs = limits.minSpeechMs ?? 250;
    this.now = limits.now ?? Date.now;
  }

  threshold(): number {
    return Math.max(THRESHOLD_FLOOR, this.noise * 2.5);
  }

  /** Takes one chunk; returns its meter level. */
  push(samples: Float32Array, rate?: number): number {
    if (rate) this.rate = rate;
    const chunkMs = (samples.length / this.rate) * 1000;
    const now = this.now();

    const { voicedMs, quietest } = analyseFrames(samples, this.rate, this.threshold());
    const voiced = voicedMs >= VOICED_CHUNK_MS;
    this.speaking = voiced;
    this.chunkMs = chunkMs;

    // The floor falls at once and rises slowly; digital silence (0) tells nothing about the line.
    if (quietest > 0) {
      this.noise = quietest < this.noise ? quietest : this.noise * 0.98 + quietest * 0.02;
    }
    this.noise = Math.min(this.noise, NOISE_CAP);

    if (voiced) {
      if (this.parts.length === 0) {
        if (this.prev) {
          this.parts.push(this.prev);
          this.totalMs += (this.prev.length / this.rate) * 1000;
        }
        this.start = now - chunkMs;
      }
      this.parts.push(samples);
      this.speechMs += voicedMs;
      this.totalMs += chunkMs;
      this.quietMs = 0;
      this.lastSpeech = now;
    } else if (this.parts.length > 0) {
      this.parts.push(samples);
      this.totalMs += chunkMs;
      this.quietMs += chunkMs;
    }
    this.prev = samples;

    if (this.parts.length > 0 && (this.quietMs >= this.silenceMs || this.totalMs >= this.maxMs)) {
      this.flush();
    }
    return chunkLevel(samples);
  }

  /** Delivers the utterance being gathered when it holds enough speech, then starts afresh. */
  flush(): void {
    if (this.parts.length > 0 && this.speechMs >= this.minSpeechMs) {
      const joined = new Float32Array(this.parts.reduce((sum, part) => sum + part.length, 0));
      let at = 0;
      for (const part of this.parts) {
        joined.set(part, at);
        at += part.length;
      }
      const end = this.lastSpeech || this.now();
      const timing = { start: this.start, end };
      this.reset();
      this.onUtterance(joined, this.rate, timing);
      return;
    }
    this.reset();
  }

  /** Forgets the utterance being gathered; the noise floor, lead-in chunk and rate stay. */
  reset(): void {
    this.parts = [];
    this.speechMs = 0;
    this.quietMs = 0;
    this.totalMs = 0;
    this.start = 0;
    this.lastSpeech = 0;
  }
}
