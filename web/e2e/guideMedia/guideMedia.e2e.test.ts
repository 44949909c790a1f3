// The guide's media road, cut short: one chapter's first two sentences recorded from the web app,
// encoded and checked as a browser and a caption reader would take them.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { WebVTTParser } from 'webvtt-parser';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { skipWhenMissing } from '../missingParts';
import { webAppMissing } from '../web/service';
import { buildGuideMedia, narrationOf } from './build';
import { loudBetween, probe, soundedStretches } from './ffmpeg';

function toolsMissing(): string {
  for (const tool of ['ffmpeg', 'ffprobe', 'espeak-ng', 'xdotool']) {
    try {
      execFileSync('sh', ['-c', `command -v ${tool}`]);
    } catch {
      return `${tool} is not installed (scripts/setup.sh installs it)`;
    }
  }
  if (!process.env.DISPLAY) return 'there is no X server to record (run under scripts/with-xvfb.sh)';
  return webAppMissing();
}

const CHAPTER = 'welcome';
const SCENES = 2;
const skip = skipWhenMissing('guide media test', toolsMissing());

describe.skipIf(skip)("the guide's media, made from the app", () => {
  let out: string;
  const videos = () => join(out, 'velmo', 'videos');

  beforeAll(async () => {
    out = mkdtempSync(join(tmpdir(), 'velmo-guide-media-test-'));
    await buildGuideMedia({ outDir: out, chapters: [CHAPTER], scenes: SCENES, log: () => undefined });
  });

  afterAll(() => {
    if (out) rmSync(out, { recursive: true, force: true });
  });

  it('encodes an MP4 with H.264 video and AAC sound of one length, and a JPEG poster', () => {
    const video = probe(join(videos(), `${CHAPTER}.mp4`));
    expect(video.streams.map((stream) => [stream.codec_type, stream.codec_name]).sort()).toEqual([
      ['audio', 'aac'],
      ['video', 'h264'],
    ]);
    expect(video.streams.find((stream) => stream.codec_type === 'video')).toMatchObject({
      width: 1280,
      height: 800,
    });
    // Two short sentences with their pauses.
    expect(video.seconds).toBeGreaterThan(4);
    expect(video.seconds).toBeLessThan(20);

    const jpg = readFileSync(join(videos(), `${CHAPTER}.jpg`));
    expect([...jpg.subarray(0, 3)]).toEqual([0xff, 0xd8, 0xff]);
    expect(probe(join(videos(), `${CHAPTER}.jpg`)).streams[0]).toMatchObject({ width: 1280, height: 800 });
  });

  it('writes captions a WebVTT parser accepts, one cue a sentence, that cover every spoken stretch', () => {
    const seconds = probe(join(videos(), `${CHAPTER}.mp4`)).seconds;
    const { cues, errors } = new WebVTTParser().parse(
      readFileSync(join(videos(), `${CHAPTER}.vtt`), 'utf8'),
      'metadata',
    );
    expect(errors).toEqual([]);
    expect(cues.map((cue) => cue.text)).toEqual(narrationOf(CHAPTER, SCENES));
    for (const [index, cue] of cues.entries()) {
      expect(cue.endTime).toBeGreaterThan(cue.startTime);
      expect(cue.endTime).toBeLessThanOrEqual(seconds);
      if (index > 0) expect(cue.startTime).toBeGreaterThanOrEqual(cues[index - 1].endTime);
    }

    // What is heard lies inside a cue (AAC's priming smears an edge by a few milliseconds),
    // and every cue is heard.
    const heard = soundedStretches(join(videos(), `${CHAPTER}.mp4`));
    const slack = 0.1;
    for (const stretch of heard) {
      expect(
        cues.some((cue) => stretch.start >= cue.startTime - slack && stretch.end <= cue.endTime + slack),
        `sound at ${stretch.start.toFixed(2)}–${stretch.end.toFixed(2)} s outside every cue`,
      ).toBe(true);
    }
    for (const cue of cues) {
      expect(heard.some((stretch) => stretch.start < cue.endTime && stretch.end > cue.startTime)).toBe(true);
    }
  });

  it("takes the written guide's pictures on the way, as WebP", () => {
    const picture = join(out, 'guide', 'signin.webp');
    const bytes = readFileSync(picture);
    expect(bytes.toString('ascii', 0, 4) + bytes.toString('ascii', 8, 12)).toBe('RIFFWEBP');
    expect(probe(picture).streams[0]).toMatchObject({ codec_name: 'webp', width: 400, height: 760 });
  });
});

describe('reading silencedetect', () => {
  it('turns the silences it reports into the loud stretches between them', () => {
    const report = [
      '[silencedetect @ 0x1] silence_start: 0',
      '[silencedetect @ 0x1] silence_end: 0.52 | silence_duration: 0.52',
      '[silencedetect @ 0x1] silence_start: 3.1',
      '[silencedetect @ 0x1] silence_end: 3.6 | silence_duration: 0.5',
    ].join('\n');
    expect(loudBetween(report, 5)).toEqual([
      { start: 0.52, end: 3.1 },
      { start: 3.6, end: 5 },
    ]);
    expect(loudBetween('', 2)).toEqual([{ start: 0, end: 2 }]);
  });
});
