import { listenShell, type Unlisten } from '../../shell/bridge';
import { type AudioChunkPayload, decodeChunkSamples } from './chunkAudio';
import { SystemSpeechLog } from './SystemSpeechLog';
import { type UtteranceTiming, UtteranceSegmenter } from './UtteranceSegmenter';
import { loadVoiceSample } from './voiceSample';
import { encodeWav, normalisePeak } from './wav';

export type Speaker = 'interviewer' | 'user';

/** Takes one utterance; starts its upload and returns at once. */
export type UtteranceConsumer = (
  wav: Blob,
  speaker: Speaker,
  voice: Blob | undefined,
  timing: UtteranceTiming,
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

export function createListeningPipeline(options: ListeningPipelineOptions): ListeningPipeline {
  const now = options.now ?? Date.now;
  const { systemAudio, consume, onLevels } = options;
  const voice = systemAudio
    ? undefined
    : ((options.voiceSample === undefined ? loadVoiceSample() : options.voiceSample) ?? undefined);
  const log = new SystemSpeechLog();
  const latest: ListeningLevels = { mic: 0, system: 0 };
  let meterTimer: ReturnType<typeof setTimeout> | undefined;

  const deliver = (
    samples: Float32Array,
    rate: number,
    speaker: Speaker,
    withVoice: Blob | undefined,
    timing: UtteranceTiming,
  ) => consume(encodeWav(normalisePeak(samples), rate), speaker, withVoice, timing);

  const system = new UtteranceSegmenter(
    (samples, rate, timing) => deliver(samples, rate, 'interviewer', undefined, timing),
    { now },
  );
  const mic = new UtteranceSegmenter(
    (samples, rate, timing) => {
      if (!systemAudio) {
        deliver(samples, rate, 'interviewer', voice, timing);
        return;
      }
      const duration = Math.max(1, timing.end - timing.start);
      // The interviewer's voice out of the speakers, heard again by the microphone.
      if (log.overlap(timing.start, timing.end) / duration >= ECHO_SHARE) return;
      deliver(samples, rate, 'user', undefined, timing);
    },
    { now },
  );
  const segmenters: Record<string, UtteranceSegmenter> = { system, mic };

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
