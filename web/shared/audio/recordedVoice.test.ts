import { existsSync, readFileSync } from 'node:fs';

import { describe, expect, it } from 'vitest';

import { decodeChunkSamples } from './chunkAudio';
import { CHUNK, pcmOf, readWav } from './testSignals';
import { type UtteranceTiming, UtteranceSegmenter } from './UtteranceSegmenter';
import { resampleTo16k } from './wav';

// Debian's alsa-utils ships these recordings of a speaker naming loudspeaker positions.
const SOUNDS = '/usr/share/sounds/alsa';
const WORDS = ['Front_Left', 'Front_Center', 'Rear_Right', 'Side_Left'];

function spoken(name: string): Float32Array {
  const path = `${SOUNDS}/${name}.wav`;
  if (!existsSync(path))
    throw new Error(`${path} is missing: install alsa-utils (scripts/apt-packages.txt).`);
  const { rate, samples } = readWav(readFileSync(path));
  return resampleTo16k(samples, rate); // what the shell's chunker hands on
}

/** Room hiss at about −66 dBFS, the same every run. */
function hiss(length: number, seed: number): Float32Array {
  const out = new Float32Array(length);
  let state = seed;
  for (let i = 0; i < length; i += 1) {
    state = (state * 1103515245 + 12345) % 2147483648;
    out[i] = (state / 2147483648 - 0.5) * 0.001;
  }
  return out;
}

describe('segmenting a recorded voice', () => {
  it('makes one utterance of each spoken word group, covering its words', () => {
    // Word groups 2.5 s apart, after 2 s of hiss, with 2 s of hiss at the end.
    const gap = 40000;
    const pieces: Float32Array[] = [hiss(32000, 1)];
    const spans: [number, number][] = [];
    let at = 32000;
    WORDS.forEach((name, i) => {
      const words = spoken(name);
      // The words themselves: from the first to the last sample above −26 dBFS.
      const loud = words.map((v) => (Math.abs(v) > 0.05 ? 1 : 0));
      spans.push([(at + loud.indexOf(1)) / 16, (at + loud.lastIndexOf(1)) / 16]);
      pieces.push(words, hiss(gap, i + 2));
      at += words.length + gap;
    });
    const stream = new Float32Array(at);
    let offset = 0;
    for (const piece of pieces) {
      stream.set(piece, offset);
      offset += piece.length;
    }
    for (let i = 0; i < stream.length; i += 1) stream[i] += hiss(1, i)[0] * 0.5;

    let clock = 0;
    const heard: UtteranceTiming[] = [];
    const cutter = new UtteranceSegmenter((_, __, timing) => heard.push(timing), { now: () => clock });
    for (let begin = 0; begin < stream.length; begin += CHUNK) {
      const part = stream.subarray(begin, begin + CHUNK);
      clock = ((begin + part.length) / 16000) * 1000; // the chunk arrives when its last sample was heard
      cutter.push(decodeChunkSamples({ source: 'system', rate: 16000, pcm: pcmOf(part) })!, 16000);
    }
    cutter.flush();

    expect(heard).toHaveLength(WORDS.length);
    heard.forEach(({ start, end }, i) => {
      const [from, to] = spans[i];
      expect(start - 500).toBeLessThanOrEqual(from); // the lead-in chunk is sent too
      expect(end).toBeGreaterThanOrEqual(to - 500); // the last voiced chunk holds the last word's end
      expect(end - start).toBeLessThan(to - from + 1500);
    });
  });
});
