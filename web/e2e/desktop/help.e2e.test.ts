// Help and problem reports in the real desktop app: the help dialog plays its chapter from
// velmo-assistant with captions through WebKitGTK's media stack, and a report sent from the
// live console reaches the service with a picture of the main window.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { By, until } from 'selenium-webdriver';
import { beforeAll, describe, expect, it } from 'vitest';

import { skipWhenMissing } from '../missingParts';
import { findAssistant } from '../web/service';
import { button, wait } from './desktopApp';
import {
  commandMissing,
  desktopSuite,
  interviewMissing,
  SERVICE_PORT,
  startInterview,
} from './interviewDriver';

const skip = skipWhenMissing(
  'desktop help and problem report test',
  (await interviewMissing()) ||
    commandMissing('ffmpeg', 'ffmpeg is not installed (scripts/setup.sh installs it)'),
);

const CUE = 'Press Start listening when the interview starts.';

/** An eight-second chapter as make guide-media writes it: H.264 and AAC in MP4, poster, captions. */
function fixtureChapter(media: string, id: string): void {
  const dir = join(media, 'velmo', 'videos');
  mkdirSync(dir, { recursive: true });
  execFileSync('ffmpeg', [
    ...['-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=size=640x400:rate=25', '-f', 'lavfi'],
    ...['-i', 'sine=frequency=440:sample_rate=44100', '-t', '8', '-c:v', 'libx264', '-profile:v', 'main'],
    ...['-pix_fmt', 'yuv420p', '-c:a', 'aac', '-movflags', '+faststart', join(dir, `${id}.mp4`)],
  ]);
  execFileSync('ffmpeg', [
    '-loglevel',
    'error',
    '-i',
    join(dir, `${id}.mp4`),
    '-frames:v',
    '1',
    join(dir, `${id}.jpg`),
  ]);
  writeFileSync(join(dir, `${id}.vtt`), `WEBVTT\n\n1\n00:00:00.000 --> 00:00:08.000\n${CUE}\n`);
}

describe.skipIf(skip)('help and problem reports in the desktop app', () => {
  const desktop = desktopSuite({
    signedIn: true,
    before: ({ work }) => {
      fixtureChapter(work, 'live');
      return ['--guide-media', work];
    },
  });

  beforeAll(async () => {
    await startInterview(desktop.app, desktop.service, 'Help and reports');
  });

  it("plays the console's chapter in the help dialog, its time running and its caption shown, and says when a chapter's video is not installed", async () => {
    const { app } = desktop;
    await app.driver.findElement(By.css('button[aria-label="Help"]')).click();
    await app.driver.wait(
      until.elementLocated(By.xpath("//h2[normalize-space(.)='How to use Velmo']")),
      10_000,
      'the help dialog did not open',
    );
    const player = () =>
      app.run<{ time: number; src: string; cue: string; mode: string; error: number | null }>(`
        const video = document.querySelector('video');
        // Without a player, what the dialog says instead.
        if (!video) return { time: 0, src: document.querySelector('[role=dialog]')?.innerText ?? '', cue: '', mode: '', error: null };
        const track = video.textTracks[0];
        const cues = track && track.activeCues ? [...track.activeCues] : [];
        return { time: video.currentTime, src: video.currentSrc, cue: cues.map((cue) => cue.text).join(' '),
                 mode: track ? track.mode : '', error: video.error && video.error.code };
      `);
    // The dialog starts playing by itself; a WebKit that holds back autoplay (or has not started
    // yet) gets the play button.
    await app.driver.wait(
      until.elementLocated(By.css('[role=dialog] video')),
      10_000,
      'the dialog shows no video',
    );
    await app.run(
      'const video = document.querySelector("video"); if (video.paused) await video.play(); return null;',
    );
    let seen = await player();
    for (let i = 0; i < 100 && (seen.time < 1 || !seen.cue) && seen.error === null; i += 1) {
      await wait(100);
      seen = await player();
    }
    expect(seen.error).toBeNull();
    expect(seen.src).toBe(`http://localhost:${SERVICE_PORT}/velmo/videos/live.mp4`);
    expect(seen.time).toBeGreaterThanOrEqual(1);
    expect(seen).toMatchObject({ cue: CUE, mode: 'showing' });

    // A chapter the service has no video for says so, through the app's content policy.
    await app.driver.findElement(By.xpath("//button[contains(., '1. Welcome to Velmo')]")).click();
    await app.driver.wait(
      until.elementLocated(By.xpath("//*[@role='alert'][contains(., 'This video is not installed')]")),
      10_000,
      'the guide did not say that the chapter without its video is not installed',
    );
    await app.driver.findElement(By.css('[role=dialog] button[aria-label="Close"]')).click();
  });

  it('sends a report from the live console with a picture of the main window, which --list-reports saves', async () => {
    const { app, service } = desktop;
    // A help dialog left open by the test before does not stand in the way.
    await app.run(`dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })); return null;`);
    await app.driver.findElement(By.css('button[aria-label="Report a problem"]')).click();
    // The picture is taken before the dialog opens, so it shows the console itself.
    await app.driver.wait(
      until.elementLocated(By.css('img[alt="Screenshot to send"]')),
      20_000,
      'the report dialog did not open with a picture of the window',
    );
    const description = 'The answer card stayed empty after my typed question.';
    await app.driver
      .findElement(By.xpath("//label[contains(., 'What happened?')]/following::textarea[1]"))
      .sendKeys(description);
    await (await button(app, 'Send report')).click();
    await app.driver.wait(
      until.elementLocated(By.xpath("//strong[normalize-space(.)='Thank you. Your report was sent.']")),
      20_000,
      'the report was not sent',
    );

    const listed = execFileSync(findAssistant()!, [
      '--list-reports',
      '--data-dir',
      service.dataDir,
    ]).toString();
    expect(listed).toContain(description);
    expect(listed).toMatch(/Velmo desktop/);
    expect(listed).toMatch(/Interview session/);
    const saved = /Picture: (\S+)/.exec(listed)?.[1];
    expect(saved, listed).toBeTruthy();
    const png = readFileSync(saved!);
    expect(png.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
    // The main window's own size, not the whole screen's, and not an empty picture.
    const [width, height] = [png.readUInt32BE(16), png.readUInt32BE(20)];
    const inner = await app.run<[number, number]>('return [window.innerWidth, window.innerHeight];');
    expect(width).toBeGreaterThanOrEqual(inner[0]);
    expect(width).toBeLessThan(inner[0] + 100);
    expect(height).toBeGreaterThanOrEqual(inner[1]);
    expect(height).toBeLessThan(inner[1] + 100);
  });
});
