import { listenShell, type Unlisten } from '../../shell/bridge';
import { type AudioChunkPayload, decodeChunkSamples } from '../../shared/audio/chunkAudio';
import { SystemSpeechLog } from './SystemSpeechLog';
import { type UtteranceTiming, UtteranceSegmenter } from '../../shared/audio/UtteranceSegmenter';
import { loadVoiceSample } from '../../shared/audio/voiceSample';
import { encodeWav, normalisePeak } from '../../shared/audio/wav';

export type Speaker = 'interviewer' | 'user';

/** One stretch of words as transcription returns it. */
export interface HeardSegment {
  speaker: string;
  text: string;
}

/** A transcription started before its utterance had closed. */
export type EarlyTranscription = Promise<HeardSegment[]>;

/**
 * Takes one utterance; starts its upload and returns at once. `early`, when given, is the
 * transcription of this very utterance, started at its first quiet chunk: nothing was said since.
 */
export type UtteranceConsumer = (
  wav: Blob,
  speaker: Speaker,
  voice: Blob | undefined,
  timing: UtteranceTiming,
  early?: EarlyTranscription,
) => void;

export interface ListeningLevels {
  mic: number;
  system: number;
}

export interface ListeningPipelineOptions {
  /** Whether the call's sound ("system") is being captured in this listening period. */
  systemAudio: boolean;
  consume: UtteranceConsumer;
  /** Called with all latest levels at most once per 200 ms. */
  onLevels?: (levels: ListeningLevels) => void;
  /** The voice sample to send with microphone utterances when the call is not heard; loaded from storage when left out. */
  voiceSample?: Blob | null;
  /** The wall clock; tests pass their own. */
  now?: () => number;
  /**
   * Starts transcribing an utterance at its first quiet chunk, while the pause that will close
   * it is still being waited out; left out, utterances are transcribed only once closed.
   */
  transcribeEarly?: (wav: Blob, speaker: Speaker, voice: Blob | undefined) => EarlyTranscription;
}

export interface ListeningPipeline {
  /** Feeds one "audio-chunk" payload; undecodable, empty and unknown-source chunks are dropped. */
  handleChunk(payload: AudioChunkPayload): void;
  /** The latest level of each source, unthrottled. */
  levels(): ListeningLevels;
  /** Delivers the utterances in progress (those with enough speech) and cancels the meter timer. */
  flush(): void;
}

export const METER_INTERVAL_MS = 200;
const ECHO_SHARE = 0.5;

type Source = 'system' | 'mic';

function joined(parts: Float32Array[]): Float32Array {
  const all = new Float32Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length;
  }
  return all;
}

export function createListeningPipeline(options: ListeningPipelineOptions): ListeningPipeline {
  const now = options.now ?? Date.now;
  const { systemAudio, consume, onLevels } = options;
  const voice = systemAudio
    ? undefined
    : ((options.voiceSample === undefined ? loadVoiceSample() : options.voiceSample) ?? undefined);
  const log = new SystemSpeechLog();
  const latest: ListeningLevels = { mic: 0, system: 0 };
  let meterTimer: ReturnType<typeof setTimeout> | undefined;

  /** Whose words an utterance of `source` holds and which voice sample goes with it; null for echo. */
  const speakerOf = (source: Source, timing: UtteranceTiming): { speaker: Speaker; voice?: Blob } | null => {
    if (source === 'system') return { speaker: 'interviewer' };
    if (!systemAudio) return { speaker: 'interviewer', voice };
    const duration = Math.max(1, timing.end - timing.start);
    // The interviewer's voice out of the speakers, heard again by the microphone.
    if (log.overlap(timing.start, timing.end) / duration >= ECHO_SHARE) return null;
    return { speaker: 'user' };
  };

  // At most one early transcription per source: one taken at the first quiet chunk, held until the
  // utterance closes (then used) or speech resumes (then dropped); a dropped one still counts
  // until its reply is in, so a halting speaker cannot pile requests on the service.
  const early: Record<Source, { lastSpeech: number; speaker: Speaker; result: EarlyTranscription } | null> = {
    system: null,
    mic: null,
  };
  const earlyRunning: Record<Source, boolean> = { system: false, mic: false };

  const deliverer = (source: Source) => (samples: Float32Array, rate: number, timing: UtteranceTiming) => {
    const taken = early[source];
    early[source] = null;
    const who = speakerOf(source, timing);
    if (!who) return;
    const unchanged = taken && taken.lastSpeech === timing.end && taken.speaker === who.speaker;
    consume(
      encodeWav(normalisePeak(samples), rate),
      who.speaker,
      who.voice,
      timing,
      unchanged ? taken.result : undefined,
    );
  };

  const system = new UtteranceSegmenter(deliverer('system'), { now });
  const mic = new UtteranceSegmenter(deliverer('mic'), { now });
  const segmenters: Record<Source, UtteranceSegmenter> = { system, mic };

  const considerEarly = (source: Source, segmenter: UtteranceSegmenter) => {
    if (segmenter.speaking) {
      early[source] = null;
      return;
    }
    const firstQuietChunk = segmenter.parts.length > 0 && segmenter.quietMs === segmenter.chunkMs;
    const { transcribeEarly } = options;
    if (!transcribeEarly || !firstQuietChunk || earlyRunning[source]) return;
    if (segmenter.speechMs < segmenter.minSpeechMs) return;
    const who = speakerOf(source, { start: segmenter.start, end: segmenter.lastSpeech });
    if (!who) return;
    const wav = encodeWav(normalisePeak(joined(segmenter.parts)), segmenter.rate);
    const result = transcribeEarly(wav, who.speaker, who.voice);
    earlyRunning[source] = true;
    const done = () => (earlyRunning[source] = false);
    result.then(done, done);
    early[source] = { lastSpeech: segmenter.lastSpeech, speaker: who.speaker, result };
  };

  const showLevels = () => {
    meterTimer = undefined;
    onLevels?.({ ...latest });
  };

  return {
    handleChunk(payload) {
      const source = payload?.source;
      if (source !== 'system' && source !== 'mic') return;
      const samples = decodeChunkSamples(payload);
      if (!samples || samples.length === 0) return;
      const segmenter = segmenters[source];
      latest[source] = segmenter.push(samples, payload.rate || 16000);
      if (source === 'system' && segmenter.speaking) {
        const at = now();
        log.add(at - segmenter.chunkMs, at);
      }
      considerEarly(source, segmenter);
      if (onLevels && meterTimer === undefined) meterTimer = setTimeout(showLevels, METER_INTERVAL_MS);
    },
    levels: () => ({ ...latest }),
    flush() {
      if (meterTimer !== undefined) clearTimeout(meterTimer);
      meterTimer = undefined;
      system.flush();
      mic.flush();
    },
  };
}

/**
 * Feeds the shell's "audio-chunk" events into a new pipeline. The returned stop unsubscribes
 * first and then flushes, so the utterance in progress is still delivered and nothing after it.
 */
export function startListeningPipeline(options: ListeningPipelineOptions): {
  pipeline: ListeningPipeline;
  stop: () => void;
} {
  const pipeline = createListeningPipeline(options);
  const unlisten: Unlisten = listenShell('audio-chunk', (payload) => pipeline.handleChunk(payload));
  let stopped = false;
  return {
    pipeline,
    stop: () => {
      if (stopped) return;
      stopped = true;
      unlisten();
      pipeline.flush();
    },
  };
}
