// The guide's voice: each sentence spoken by espeak-ng, laid on one sound track at the moment the
// recording reached it, and the same sentences with those times as WebVTT captions.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

/** One spoken sentence: mono 16-bit samples. */
export interface Clip {
  text: string;
  rate: number;
  samples: Int16Array;
}

export const clipSeconds = (clip: Clip) => clip.samples.length / clip.rate;

/** Speaks `text` with espeak-ng's American voice, a little slower than its default. */
export function speak(text: string, wavPath: string): Clip {
  execFileSync('espeak-ng', ['-v', 'en-us', '-s', '160', '-w', wavPath, text]);
  return { text, ...readWav(readFileSync(wavPath)) };
}

/** The samples of a mono 16-bit PCM WAV file, as espeak-ng writes them. */
export function readWav(wav: Buffer): { rate: number; samples: Int16Array } {
  let at = 12;
  let rate = 0;
  while (at + 8 <= wav.length) {
    const id = wav.toString('ascii', at, at + 4);
    const size = wav.readUInt32LE(at + 4);
    if (id === 'fmt ') {
      if (wav.readUInt16LE(at + 10) !== 1 || wav.readUInt16LE(at + 22) !== 16) {
        throw new Error('The narration must be mono 16-bit sound; espeak-ng wrote something else.');
      }
      rate = wav.readUInt32LE(at + 12);
    } else if (id === 'data') {
      // espeak-ng writing to a file leaves the size of a stream it could not seek back into.
      const end = Math.min(wav.length, at + 8 + size);
      const bytes = wav.subarray(at + 8, end - ((end - at - 8) % 2));
      const samples = new Int16Array(bytes.length / 2);
      for (let i = 0; i < samples.length; i += 1) samples[i] = bytes.readInt16LE(i * 2);
      return { rate, samples };
    }
    at += 8 + size + (size % 2);
  }
  throw new Error('The narration file has no sound in it.');
}

/** One WAV file of `seconds`, silent but for each clip starting at its time. */
export function mixAt(placed: { clip: Clip; at: number }[], seconds: number, rate: number): Buffer {
  const total = Math.ceil(seconds * rate);
  const data = Buffer.alloc(total * 2);
  for (const { clip, at } of placed) {
    if (clip.rate !== rate) throw new Error('Every narration clip must have the same sample rate.');
    const start = Math.round(at * rate);
    for (let i = 0; i < clip.samples.length && start + i < total; i += 1) {
      data.writeInt16LE(clip.samples[i], (start + i) * 2);
    }
  }
  const head = Buffer.alloc(44);
  head.write('RIFF', 0, 'ascii');
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVEfmt ', 8, 'ascii');
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36, 'ascii');
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}

export interface Cue {
  start: number;
  end: number;
  text: string;
}

function timestamp(seconds: number): string {
  const ms = Math.round(seconds * 1000);
  const pad = (n: number, width = 2) => String(n).padStart(width, '0');
  return `${pad(Math.floor(ms / 3_600_000))}:${pad(Math.floor(ms / 60_000) % 60)}:${pad(
    Math.floor(ms / 1000) % 60,
  )}.${pad(ms % 1000, 3)}`;
}

/** English captions; a cue's text cannot hold "-->" or a blank line, which the guide's never do. */
export function webVtt(cues: Cue[]): string {
  const body = cues.map(
    (cue, index) => `${index + 1}\n${timestamp(cue.start)} --> ${timestamp(cue.end)}\n${cue.text}\n`,
  );
  return ['WEBVTT\n', ...body].join('\n');
}
