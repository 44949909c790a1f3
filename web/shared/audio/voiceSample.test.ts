import { afterEach, describe, expect, it, vi } from 'vitest';

import { frames, readWav } from './testSignals';
import {
  extractVoiceSample,
  hasVoiceSample,
  loadVoiceSample,
  saveVoiceSample,
  VOICE_SAMPLE_KEY,
} from './voiceSample';

const WINDOW_FRAMES = 5; // 100 ms

/** A 16 kHz recording of 100 ms windows: quiet hiss, with `voiced` loud windows from `from` on. */
function recording(windows: number, from: number, voiced: number): Float32Array {
  const levels: number[] = [];
  for (let w = 0; w < windows; w += 1) {
    const loud = w >= from && w < from + voiced;
    for (let f = 0; f < WINDOW_FRAMES; f += 1) levels.push(loud ? 0.2 : 0.001);
  }
  return frames(levels);
}

async function seconds(blob: Blob | null) {
  const { rate, samples } = readWav(new Uint8Array(await blob!.arrayBuffer()));
  expect(rate).toBe(16000);
  return samples.length / rate;
}

describe('extractVoiceSample', () => {
  it.each([
    [19, null],
    // 200 ms before the first voiced window to 200 ms after the last.
    [20, 2.4],
  ])('with %i voiced windows gives %s seconds', async (voiced, length) => {
    const sample = extractVoiceSample(recording(80, 30, voiced), 16000);
    if (length === null) expect(sample).toBeNull();
    else expect(await seconds(sample)).toBeCloseTo(length, 6);
  });

  it.each([
    ['long speech is cut at 10 s', recording(200, 10, 150), 16000, 10],
    ['speech at the very start begins at 0 and lasts 2 s at least', recording(40, 0, 20), 16000, 2.2],
    ['a recording shorter than the cut ends with it', recording(29, 8, 20), 16000, 2.3],
    ['48 kHz audio is taken down to 16 kHz first', resample3(recording(80, 30, 20)), 48000, 2.4],
  ])('%s', async (_, audio, rate, length) => {
    expect(await seconds(extractVoiceSample(audio, rate))).toBeCloseTo(length, 6);
  });

  it('raises quiet speech to a peak of 0.9', async () => {
    const quiet = recording(60, 10, 30).map((v) => v / 4);
    const { samples } = readWav(new Uint8Array(await extractVoiceSample(quiet, 16000)!.arrayBuffer()));
    expect(Math.max(...samples)).toBeCloseTo(0.9, 3);
  });

  it('gives nothing for silence or an empty recording', () => {
    expect(extractVoiceSample(new Float32Array(48000), 16000)).toBeNull();
    expect(extractVoiceSample(new Float32Array(0), 16000)).toBeNull();
  });
});

function resample3(audio: Float32Array): Float32Array {
  const out = new Float32Array(audio.length * 3);
  audio.forEach((v, i) => out.fill(v, i * 3, i * 3 + 3));
  return out;
}

describe('voice sample storage', () => {
  afterEach(() => vi.restoreAllMocks());

  it('keeps the file byte for byte and replaces an earlier one', async () => {
    const bytes = Uint8Array.from({ length: 70000 }, (_, i) => (i * 7) % 256);
    expect(await saveVoiceSample(new Blob(['old']))).toBe(true);
    expect(await saveVoiceSample(new Blob([bytes]))).toBe(true);
    expect(hasVoiceSample()).toBe(true);
    const back = loadVoiceSample()!;
    expect(back.type).toBe('audio/wav');
    expect(new Uint8Array(await back.arrayBuffer())).toEqual(bytes);
  });

  it.each([
    ['nothing stored', null, false],
    ['an empty value', '', false],
    ['text that is not Base64', '%%%', true],
  ])('reads no sample from %s', (_, stored, has) => {
    if (stored !== null) localStorage.setItem(VOICE_SAMPLE_KEY, stored);
    expect(loadVoiceSample()).toBeNull();
    expect(hasVoiceSample()).toBe(has);
  });

  it('reports a refused write and an unreadable storage', async () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(await saveVoiceSample(new Blob(['x']))).toBe(false);
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(hasVoiceSample()).toBe(false);
    expect(loadVoiceSample()).toBeNull();
  });
});
