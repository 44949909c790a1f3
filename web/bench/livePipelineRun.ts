// Times the listening pipeline's work on one half-second 16 kHz chunk, the way the console's
// "audio-chunk" handler meets it: decode, frame analysis and level, in the page's own engine.
import { analyseFrames, chunkLevel, decodeChunkSamples } from '../shared/audio/chunkAudio';
import { createListeningPipeline } from '../live/audio/listeningPipeline';
import { UtteranceSegmenter } from '../shared/audio/UtteranceSegmenter';
import { encodeWav, normalisePeak } from '../shared/audio/wav';

/** Milliseconds per call: the median and the slowest of the batch means. */
export interface StageFigures {
  median: number;
  worst: number;
}

export type LivePipelineFigures = Record<
  'decode' | 'analyse' | 'level' | 'push' | 'handleChunk' | 'utteranceWav',
  StageFigures
>;

/** Speech-like audio: a voiced tone with harmonics that comes and goes, over hiss. */
function speechLike(count: number, seed: number): Float32Array {
  const out = new Float32Array(count);
  let state = seed;
  for (let i = 0; i < count; i += 1) {
    state = (state * 1103515245 + 12345) % 2147483648;
    const t = i / 16000;
    const envelope = 0.5 + 0.5 * Math.sin(2 * Math.PI * 3 * t);
    const voice = 0.3 * Math.sin(2 * Math.PI * 140 * t) + 0.1 * Math.sin(2 * Math.PI * 420 * t);
    out[i] = envelope * voice + (state / 2147483648 - 0.5) * 0.01;
  }
  return out;
}

function pcmOf(samples: Float32Array): string {
  const bytes = new Uint8Array(samples.length * 2);
  const view = new DataView(bytes.buffer);
  samples.forEach((v, i) => view.setInt16(i * 2, Math.round(Math.max(-1, Math.min(1, v)) * 32767), true));
  let text = '';
  for (let at = 0; at < bytes.length; at += 8192)
    text += String.fromCharCode(...bytes.subarray(at, at + 8192));
  return btoa(text);
}

function figures(times: number[]): StageFigures {
  const sorted = [...times].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], worst: sorted[sorted.length - 1] };
}

/** Each stage `rounds` times, in batches, over a rotation of 20 distinct chunks. */
export function measureLivePipeline(rounds = 2000): LivePipelineFigures {
  const longest = speechLike(16000 * 25.5, 99); // an utterance cut at 25 s, lead-in included
  const chunks = Array.from({ length: 20 }, (_, i) => speechLike(8000, i + 1));
  const payloads = chunks.map((samples) => ({ source: 'system', rate: 16000, pcm: pcmOf(samples) }));
  const segmenter = new UtteranceSegmenter(() => {});
  const pipeline = createListeningPipeline({ systemAudio: true, consume: () => {}, onLevels: () => {} });
  let sink = 0;

  // Browsers coarsen performance.now() (WebKit to 1 ms), so time batches and divide.
  const time = (body: (i: number) => void, count = rounds, batch = 250) => {
    for (let i = 0; i < Math.min(200, count); i += 1) body(i); // warm the engine up
    const times: number[] = [];
    for (let done = 0; done < count; done += batch) {
      const begin = performance.now();
      for (let i = done; i < done + batch; i += 1) body(i);
      times.push((performance.now() - begin) / batch);
    }
    return figures(times);
  };

  const result: LivePipelineFigures = {
    decode: time((i) => {
      sink += decodeChunkSamples(payloads[i % 20])!.length;
    }),
    analyse: time((i) => {
      sink += analyseFrames(chunks[i % 20], 16000, 0.005).voicedMs;
    }),
    level: time((i) => {
      sink += chunkLevel(chunks[i % 20]);
    }),
    push: time((i) => {
      sink += segmenter.push(chunks[i % 20], 16000);
    }),
    // Decode, analysis, level, speech log and meter throttle; utterances that finish are encoded too.
    handleChunk: time((i) => pipeline.handleChunk(payloads[i % 20])),
    // Once per utterance, not per chunk: the longest one normalised and written as WAV.
    utteranceWav: time(
      () => {
        sink += encodeWav(normalisePeak(longest), 16000).size;
      },
      60,
      5,
    ),
  };
  pipeline.flush();
  if (sink === -1) console.log(sink); // keeps the work from being optimised away
  return result;
}
