import { readStored, removeStored, writeStored } from '../service/storage';

// Kept for this window only: the dashboard sets it, the live console of the same window records
// from it. Empty means the computer's default input.
const MICROPHONE_KEY = 'velmo_microphone';

export function readMicrophoneChoice(): string {
  return readStored('session', MICROPHONE_KEY) ?? '';
}

export function saveMicrophoneChoice(name: string): void {
  if (name) writeStored('session', MICROPHONE_KEY, name);
  else removeStored('session', MICROPHONE_KEY);
}
