import { UtteranceSegmenter } from '../../shared/audio/UtteranceSegmenter';
import { encodeWav, normalisePeak } from '../../shared/audio/wav';
import type { SentenceTiming, SoundSource } from './soundCheckTypes';
import { soundTest } from './soundTest';

/**
 * Times one sentence of the check the way the live console hears it: the same segmenter closes
 * it after its pause, and the service transcribes it at once. The first sentence with words wins.
 * Only one is sent at a time, so the check's recordings still find room in the service's queue.
 */
export function sentenceTimer(language: string, signal: AbortSignal) {
  let timing: SentenceTiming | null = null;
  let inFlight: Promise<void> | null = null;

  const closed = (source: SoundSource) => (samples: Float32Array, rate: number, spoken: { end: number }) => {
    if (timing || inFlight || signal.aborted) return;
    const closedAt = Date.now();
    inFlight = soundTest(encodeWav(normalisePeak(samples), rate), 'sentence.wav', language)
      .then(({ text }) => {
        if (text) timing = { source, pauseMs: closedAt - spoken.end, totalMs: Date.now() - spoken.end };
      })
      // The recordings sent after the countdown say what failed.
      .catch(() => {})
      .finally(() => {
        inFlight = null;
      });
  };
  const segmenters: Record<SoundSource, UtteranceSegmenter> = {
    mic: new UtteranceSegmenter(closed('mic')),
    system: new UtteranceSegmenter(closed('system')),
  };

  return {
    push(source: SoundSource, samples: Float32Array, rate: number) {
      segmenters[source].push(samples, rate);
    },
    /** Waits for a sentence still being transcribed; the timing, or null when none was taken. */
    async settled(): Promise<SentenceTiming | null> {
      await inFlight;
      return timing;
    },
  };
}
