import { describe, expect, it } from 'vitest';

import { readWav } from './testSignals';
import { encodeWav, normalisePeak, resampleTo16k, wavBytes } from './wav';

describe('normalisePeak', () => {
  it.each([
    ['silence', 0, 0],
    ['a peak of 0.9 / 1.05', 0.9 / 1.05, 0.9 / 1.05],
    ['full scale', 1, 1],
    ['a peak just below 0.9 / 1.05, raised to 0.9', 0.85, 0.9],
    ['a peak of 0.01, raised 30 times rather than 90', 0.01, 0.3],
  ])('%s', (_, peak, after) => {
    const block = Float32Array.of(peak / 2, -peak, 0);
    const out = normalisePeak(block);
    expect(Math.abs(out[1])).toBeCloseTo(after, 5);
    if (peak > 0) expect(out[0] / out[1]).toBeCloseTo(-0.5, 5);
    if (after === peak) expect(out).toBe(block);
    else expect(block[1]).toBeCloseTo(-peak, 6); // a copy is scaled, the block itself is not
  });
});

describe('encodeWav', () => {
  it('writes an empty block as a bare 44-byte header', async () => {
    const blob = encodeWav(new Float32Array(0), 16000);
    expect(blob.type).toBe('audio/wav');
    const bytes = new Uint8Array(await blob.arrayBuffer());
    expect(bytes).toHaveLength(44);
    const view = new DataView(bytes.buffer);
    expect(view.getUint32(4, true)).toBe(36);
    expect(view.getUint32(40, true)).toBe(0);
  });

  it('writes the header fields and clamped, truncated samples', () => {
    const bytes = wavBytes([-2, -1, -0.5, 0, 0.5, 1, 2, -0.00001], 22050);
    const view = new DataView(bytes.buffer);
    const header = [
      String.fromCharCode(...bytes.subarray(0, 4)),
      view.getUint32(4, true),
      String.fromCharCode(...bytes.subarray(8, 16)),
      view.getUint32(16, true),
      view.getUint16(20, true),
      view.getUint16(22, true),
      view.getUint32(24, true),
      view.getUint32(28, true),
      view.getUint16(32, true),
      view.getUint16(34, true),
      String.fromCharCode(...bytes.subarray(36, 40)),
      view.getUint32(40, true),
    ];
    expect(header).toEqual(['RIFF', 36 + 16, 'WAVEfmt ', 16, 1, 1, 22050, 44100, 2, 16, 'data', 16]);
    const samples = Array.from({ length: 8 }, (_, i) => view.getInt16(44 + i * 2, true));
    expect(samples).toEqual([-32768, -32768, -16384, 0, 16383, 32767, 32767, 0]);
    expect(readWav(bytes).rate).toBe(22050);
  });
});

describe('resampleTo16k', () => {
  it('returns 16 kHz audio unchanged', () => {
    const block = Float32Array.of(1, 2, 3);
    expect(resampleTo16k(block, 16000)).toBe(block);
  });

  it.each([
    ['48 kHz: the mean of each three', 48000, [3, 6, 9, 1, 2, 4, 7], [6, 7 / 3]],
    ['24 kHz: blocks of one and two', 24000, [1, 3, 5, 7], [1, 4]],
    ['8 kHz: interpolated between neighbours', 8000, [0.5, 0.25, -0.25], [0.5, 0.375, 0.25, 0, -0.25, -0.25]],
    ['11.025 kHz: every output position has a value', 11025, [0.2, 0.2, 0.2], [0.2, 0.2, 0.2, 0.2]],
  ])('%s', (_, rate, input, expected) => {
    expect(Array.from(resampleTo16k(Float32Array.from(input), rate))).toEqual(
      expected.map((value) => expect.closeTo(value, 6)),
    );
  });
});
