// Synthetic signals for the listening tests: square waves whose frame RMS is exactly their amplitude.

export const RATE = 16000;
export const FRAME = 320; // 20 ms at 16 kHz
export const CHUNK = 8000; // 500 ms at 16 kHz

/** One block of 20 ms frames, frame i at amplitude levels[i] (a ±level square wave). */
export function frames(levels: number[]): Float32Array {
  const out = new Float32Array(levels.length * FRAME);
  levels.forEach((level, f) => {
    for (let i = 0; i < FRAME; i += 1) out[f * FRAME + i] = i % 2 ? -level : level;
  });
  return out;
}

/** A half-second chunk: `voiced` frames at `loud`, the rest at `quiet`. */
export function chunk(voiced: number, loud = 0.1, quiet = 0.001): Float32Array {
  return frames(Array.from({ length: CHUNK / FRAME }, (_, f) => (f < voiced ? loud : quiet)));
}

export const speech = (loud = 0.1) => chunk(25, loud);
export const hush = () => chunk(0);

/** Base64 of 16-bit little-endian samples, as the shell sends them. */
export function pcmOf(samples: ArrayLike<number>): string {
  let text = '';
  for (let i = 0; i < samples.length; i += 1) {
    const value = Math.max(-32768, Math.min(32767, Math.round(samples[i] * 32768))) & 0xffff;
    text += String.fromCharCode(value & 0xff, value >> 8);
  }
  return btoa(text);
}

/** A clock the tests move by hand. */
export function handClock(start = 100_000) {
  const clock = { at: start, now: () => clock.at };
  return clock;
}

/** The samples of a 16-bit PCM WAV file, with its rate. */
export function readWav(bytes: Uint8Array): { rate: number; samples: Float32Array; dataBytes: number } {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const tag = (at: number) => String.fromCharCode(...bytes.subarray(at, at + 4));
  if (tag(0) !== 'RIFF' || tag(8) !== 'WAVE') throw new Error('not a WAV file');
  let at = 12;
  let rate = 0;
  let channels = 1;
  while (at + 8 <= bytes.length) {
    const size = view.getUint32(at + 4, true);
    if (tag(at) === 'fmt ') {
      channels = view.getUint16(at + 10, true);
      rate = view.getUint32(at + 12, true);
    } else if (tag(at) === 'data') {
      const count = Math.floor(Math.min(size, bytes.length - at - 8) / 2 / channels);
      const samples = new Float32Array(count);
      for (let i = 0; i < count; i += 1) samples[i] = view.getInt16(at + 8 + i * 2 * channels, true) / 32768;
      return { rate, samples, dataBytes: size };
    }
    at += 8 + size + (size % 2);
  }
  throw new Error('WAV file without data');
}
