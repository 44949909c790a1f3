// @vitest-environment node
// Node's V8 with its own atob; the web view's figures come from livePipelineWebKit.test.ts.
import { bench, describe } from 'vitest';

import { analyseFrames, chunkLevel, decodeChunkSamples } from '../shared/audio/chunkAudio';
import { createListeningPipeline } from '../live/audio/listeningPipeline';

const samples = Float32Array.from({ length: 8000 }, (_, i) => 0.3 * Math.sin(i / 18) * Math.sin(i / 4000));
const bytes = new Uint8Array(samples.length * 2);
const view = new DataView(bytes.buffer);
samples.forEach((v, i) => view.setInt16(i * 2, Math.round(v * 32767), true));
const payload = { source: 'system', rate: 16000, pcm: Buffer.from(bytes).toString('base64') };
const pipeline = createListeningPipeline({ systemAudio: true, consume: () => {}, onLevels: () => {} });

describe('one half-second 16 kHz chunk', () => {
  bench('decodeChunkSamples', () => {
    decodeChunkSamples(payload);
  });
  bench('analyseFrames', () => {
    analyseFrames(samples, 16000, 0.005);
  });
  bench('chunkLevel', () => {
    chunkLevel(samples);
  });
  bench('pipeline handleChunk (decode, analysis, level)', () => {
    pipeline.handleChunk(payload);
  });
});
