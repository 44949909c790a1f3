/** Raises quiet speech to a peak of 0.9, by at most 30 times; loud enough blocks come back as they are. */
export function normalisePeak(samples: Float32Array): Float32Array {
  let peak = 0;
  for (let i = 0; i < samples.length; i += 1) {
    const size = Math.abs(samples[i]);
    if (size > peak) peak = size;
  }
  if (peak === 0) return samples;
  const gain = Math.min(30, 0.9 / peak);
  if (gain <= 1.05) return samples;
  const scaled = new Float32Array(samples.length);
  for (let i = 0; i < samples.length; i += 1) scaled[i] = samples[i] * gain;
  return scaled;
}

/** The bytes of a 16-bit mono PCM WAV file. */
export function wavBytes(samples: ArrayLike<number>, rate: number): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(44 + samples.length * 2);
  const view = new DataView(bytes.buffer);
  const text = (at: number, word: string) => {
    for (let i = 0; i < word.length; i += 1) bytes[at + i] = word.charCodeAt(i);
  };
  text(0, 'RIFF');
  view.setUint32(4, 36 + samples.length * 2, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, samples.length * 2, true);
  if (LITTLE_ENDIAN) {
    // A typed-array store per sample is several times faster than DataView calls in WebKit.
    const pcm = new Int16Array(bytes.buffer, 44, samples.length);
    for (let i = 0; i < samples.length; i += 1) pcm[i] = toInt16(samples[i]);
  } else {
    for (let i = 0; i < samples.length; i += 1) view.setInt16(44 + i * 2, toInt16(samples[i]), true);
  }
  return bytes;
}

const LITTLE_ENDIAN = new Uint8Array(Uint16Array.of(1).buffer)[0] === 1;

/** Clamped to −1…1, scaled by 32768 below zero and 32767 above, truncated toward zero. */
function toInt16(sample: number): number {
  const clamped = sample < -1 ? -1 : sample > 1 ? 1 : sample;
  return clamped < 0 ? Math.ceil(clamped * 32768) : Math.floor(clamped * 32767);
}

export function encodeWav(samples: ArrayLike<number>, rate: number): Blob {
  return new Blob([wavBytes(samples, rate)], { type: 'audio/wav' });
}

/**
 * Averages each output position's span of input when taking a rate down to 16 kHz. Below 16 kHz
 * a span can hold no input sample at all, which would leave gaps of silence between the samples
 * and a buzzing voice: there the output is interpolated linearly between neighbouring inputs.
 */
export function resampleTo16k(samples: Float32Array, rate: number): Float32Array {
  if (rate === 16000) return samples;
  const ratio = rate / 16000;
  const out = new Float32Array(Math.floor(samples.length / ratio));
  if (ratio < 1) {
    for (let i = 0; i < out.length; i += 1) {
      const at = i * ratio;
      const left = Math.floor(at);
      const right = Math.min(samples.length - 1, left + 1);
      out[i] = samples[left] + (samples[right] - samples[left]) * (at - left);
    }
    return out;
  }
  for (let i = 0; i < out.length; i += 1) {
    const from = Math.floor(i * ratio);
    const to = Math.min(samples.length, Math.floor((i + 1) * ratio));
    let sum = 0;
    for (let j = from; j < to; j += 1) sum += samples[j];
    out[i] = sum / Math.max(1, to - from);
  }
  return out;
}
