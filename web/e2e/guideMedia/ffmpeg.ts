// ffmpeg's parts of the guide's media: recording the X screen the app is shown on, and encoding
// that recording with its narration into the MP4, the poster and the written guide's pictures.
import { type ChildProcess, execFileSync, spawn, spawnSync } from 'node:child_process';

const FRAMES_PER_SECOND = 25;

/** A running capture of the whole X screen (lossless, so the one real encoding comes later). */
export class ScreenRecording {
  private constructor(
    private readonly ffmpeg: ChildProcess,
    /** performance.now() at the recording's first frame. */
    readonly startedAt: number,
  ) {}

  static start(path: string, size: { width: number; height: number }): Promise<ScreenRecording> {
    const display = process.env.DISPLAY;
    if (!display)
      throw new Error('Recording the guide needs an X server: run it under scripts/with-xvfb.sh.');
    const ffmpeg = spawn(
      'ffmpeg',
      [
        ...['-y', '-loglevel', 'error', '-nostats', '-progress', 'pipe:1', '-stats_period', '0.1'],
        ...['-f', 'x11grab', '-draw_mouse', '0', '-framerate', String(FRAMES_PER_SECOND)],
        ...['-video_size', `${size.width}x${size.height}`, '-i', display],
        ...['-c:v', 'libx264', '-preset', 'ultrafast', '-qp', '0', path],
      ],
      { stdio: ['pipe', 'pipe', 'inherit'] },
    );
    return new Promise((done, fail) => {
      // The first progress report that counts frames says when the first one was taken.
      ffmpeg.stdout?.on('data', function first(chunk: Buffer) {
        const frames = /frame=(\d+)/.exec(chunk.toString());
        if (!frames || Number(frames[1]) < 1) return;
        ffmpeg.stdout?.off('data', first);
        ffmpeg.stdout?.resume();
        done(new ScreenRecording(ffmpeg, performance.now() - (Number(frames[1]) * 1000) / FRAMES_PER_SECOND));
      });
      ffmpeg.once('exit', (code) => fail(new Error(`ffmpeg stopped recording the screen (exit ${code}).`)));
    });
  }

  /** Seconds into the recording. */
  now(): number {
    return (performance.now() - this.startedAt) / 1000;
  }

  stop(): Promise<void> {
    return new Promise((done) => {
      this.ffmpeg.once('exit', () => done());
      this.ffmpeg.stdin?.end('q');
    });
  }
}

function ffmpeg(args: string[]): void {
  execFileSync('ffmpeg', ['-y', '-loglevel', 'error', ...args], { stdio: ['ignore', 'inherit', 'inherit'] });
}

/** The chapter's MP4: H.264 (main profile, plays everywhere) and AAC, ready to stream. */
export function encodeChapter(recording: string, narration: string, seconds: number, mp4: string): void {
  ffmpeg([
    ...['-i', recording, '-i', narration, '-map', '0:v', '-map', '1:a', '-t', seconds.toFixed(3)],
    ...['-c:v', 'libx264', '-preset', 'veryfast', '-crf', '26', '-profile:v', 'main', '-pix_fmt', 'yuv420p'],
    ...['-r', String(FRAMES_PER_SECOND), '-c:a', 'aac', '-b:a', '96k', '-ar', '44100', '-ac', '1'],
    ...['-movflags', '+faststart', mp4],
  ]);
}

/** The frame at `seconds` as a JPEG poster. */
export function poster(mp4: string, seconds: number, jpg: string): void {
  ffmpeg(['-ss', seconds.toFixed(3), '-i', mp4, '-frames:v', '1', '-q:v', '4', jpg]);
}

/** A PNG screenshot as the written guide's WebP picture. */
export function webp(png: string, out: string): void {
  ffmpeg(['-i', png, '-c:v', 'libwebp', '-quality', '82', out]);
}

/** What ffprobe says of a media file's streams and length. */
export function probe(path: string): {
  seconds: number;
  streams: { codec_type: string; codec_name: string; width?: number; height?: number }[];
} {
  const said = execFileSync('ffprobe', [
    ...['-v', 'error', '-print_format', 'json', '-show_format', '-show_streams', path],
  ]).toString();
  const { format, streams } = JSON.parse(said) as {
    format: { duration: string };
    streams: { codec_type: string; codec_name: string; width?: number; height?: number }[];
  };
  return { seconds: Number(format.duration), streams };
}

/** The stretches of a file's sound that are louder than near silence, in seconds. */
export function soundedStretches(path: string): { start: number; end: number }[] {
  const run = spawnSync(
    'ffmpeg',
    ['-nostats', '-i', path, '-af', 'silencedetect=noise=-45dB:duration=0.2', '-f', 'null', '-'],
    { encoding: 'utf8' },
  );
  if (run.status !== 0) throw new Error(`ffmpeg could not read the sound of ${path}:\n${run.stderr}`);
  return loudBetween(run.stderr, probe(path).seconds);
}

/** The loud stretches between the silences that ffmpeg's silencedetect reported. */
export function loudBetween(report: string, seconds: number): { start: number; end: number }[] {
  const loud: { start: number; end: number }[] = [];
  let from = 0;
  for (const line of report.split('\n')) {
    const start = /silence_start: ([\d.]+)/.exec(line);
    const end = /silence_end: ([\d.]+)/.exec(line);
    if (start) {
      if (Number(start[1]) > from) loud.push({ start: from, end: Number(start[1]) });
      from = Infinity;
    } else if (end) {
      from = Number(end[1]);
    }
  }
  if (from < seconds) loud.push({ start: from, end: seconds });
  return loud;
}
