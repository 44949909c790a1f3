/** One "audio-chunk" event as the desktop shell sends it. */
export interface AudioChunkPayload {
  source?: string;
  /** Samples per second; 16000 when absent. */
  rate?: number;
  /** Base64 of mono signed 16-bit little-endian samples. */
  pcm?: string;
  /** Float samples as they are, in place of `pcm`. */
  samples?: number[];
}

export interface FrameAnalysis {
  /** Voiced 20 ms frames times 20. */
  voicedMs: number;
  /** The lowest frame RMS; 0 when the block holds no complete frame. */
  quietest: number;
}

/** The chunk's samples as floats in −1…1, or null when it carries none or they cannot be read. */
export function decodeChunkSamples(payload: AudioChunkPayload | null | undefined): Float32Array | null {
  if (!payload || typeof payload !== 'object') return null;
  if (typeof payload.pcm === 'string') {
    // The platform's atob and a byte string beat a hand-written decoder in WebKit and V8 alike.
    let bytes: string;
    try {
      bytes = atob(payload.pcm);
    } catch {
      return null;
    }
    const count = bytes.length >> 1; // an odd last byte is no sample
    const samples = new Float32Array(count);
    for (let i = 0, b = 0; i < count; i += 1, b += 2) {
      const value = bytes.charCodeAt(b) | (bytes.charCodeAt(b + 1) << 8);
      samples[i] = (value >= 32768 ? value - 65536 : value) / 32768;
    }
    return samples;
  }
  if (Array.isArray(payload.samples)) return Float32Array.from(payload.samples);
  return null;
}

export function rms(samples: ArrayLike<number>): number {
  let sum = 0;
  for (let i = 0; i < samples.length; i += 1) sum += samples[i] * samples[i];
  return Math.sqrt(sum / (samples.length || 1));
}

/** The meter level, 0…1; meters show it as round(level × 100) per cent. */
export function chunkLevel(samples: ArrayLike<number>): number {
  return Math.min(1, Math.sqrt(rms(samples)) * 2.2);
}

/** Counts the 20 ms frames louder than `threshold` (strictly) and finds the quietest one. */
export function analyseFrames(samples: ArrayLike<number>, rate: number, threshold: number): FrameAnalysis {
  const frame = Math.max(1, Math.round((rate * 20) / 1000));
  let voiced = 0;
  let quietest = Infinity;
  for (let begin = 0; begin + frame <= samples.length; begin += frame) {
    let sum = 0;
    for (let i = begin; i < begin + frame; i += 1) sum += samples[i] * samples[i];
    const level = Math.sqrt(sum / frame);
    if (level > threshold) voiced += 1;
    if (level < quietest) quietest = level;
  }
  return { voicedMs: voiced * 20, quietest: quietest === Infinity ? 0 : quietest };
}
