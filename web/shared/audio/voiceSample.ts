import { readStored, writeStored } from '../../service/storage';
import { base64ToBlob, blobToBase64 } from './blobBase64';
import { analyseFrames } from './chunkAudio';
import { encodeWav, normalisePeak, resampleTo16k } from './wav';

export const VOICE_SAMPLE_KEY = 'velmo_voice_v2';

const RATE = 16000;
const WINDOW = 1600; // 100 ms
const MARGIN = 3200; // 200 ms either side of the speech
const SHORTEST = 32000; // 2 s
const LONGEST = 160000; // 10 s
const FEWEST_VOICED_WINDOWS = 20;

/**
 * The user's voice from a sound-check recording: the stretch from just before their first
 * words to just after their last, 2 to 10 s, as a 16 kHz WAV; null when they hardly spoke.
 */
export function extractVoiceSample(samples: Float32Array, rate: number): Blob | null {
  const audio = resampleTo16k(samples, rate);
  const windows = Math.floor(audio.length / WINDOW);
  const window = (index: number) => audio.subarray(index * WINDOW, (index + 1) * WINDOW);

  const quietest: number[] = [];
  for (let w = 0; w < windows; w += 1) quietest.push(analyseFrames(window(w), RATE, 0).quietest);
  quietest.sort((a, b) => a - b);
  const floor = windows > 0 ? quietest[Math.floor(windows * 0.2)] : 0;
  const threshold = Math.max(0.0015, floor * 2.5);

  let first = -1;
  let last = -1;
  let voiced = 0;
  for (let w = 0; w < windows; w += 1) {
    if (analyseFrames(window(w), RATE, threshold).voicedMs < 40) continue;
    if (first < 0) first = w * WINDOW;
    last = (w + 1) * WINDOW;
    voiced += 1;
  }
  if (voiced < FEWEST_VOICED_WINDOWS) return null;

  const begin = Math.max(0, first - MARGIN);
  const end = Math.min(Math.max(last + MARGIN, begin + SHORTEST), begin + LONGEST, audio.length);
  return encodeWav(normalisePeak(audio.slice(begin, end)), RATE);
}

/** Stores the sample in place of any earlier one; false when the storage refused it. */
export async function saveVoiceSample(blob: Blob): Promise<boolean> {
  let text: string;
  try {
    text = await blobToBase64(blob);
  } catch {
    return false;
  }
  return writeStored('local', VOICE_SAMPLE_KEY, text);
}

/** The stored sample, or null when none is stored or what is stored is not Base64. */
export function loadVoiceSample(): Blob | null {
  const text = readStored('local', VOICE_SAMPLE_KEY);
  return text ? base64ToBlob(text, 'audio/wav') : null;
}

export function hasVoiceSample(): boolean {
  return Boolean(readStored('local', VOICE_SAMPLE_KEY));
}
