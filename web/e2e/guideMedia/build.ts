// Makes the guide's media from the app itself: the web app, built for a fresh velmo-assistant,
// shown full screen in Chromium on the X server, is driven along each chapter's road while ffmpeg
// records the screen and espeak-ng narrates; the written guide's pictures are taken on the way.
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { type Browser, type BrowserContext, type CDPSession, chromium, type Page } from 'playwright-core';

import {
  buildFrontEnd,
  findAssistant,
  findChromium,
  freePort,
  newSession,
  type RunningService,
  signInThroughConnectPage,
  startService,
} from '../web/service';
import { CHAPTER_ROADS } from './chapters';
import { encodeChapter, poster, ScreenRecording, webp } from './ffmpeg';
import { type Clip, clipSeconds, type Cue, mixAt, speak, webVtt } from './narration';
import { type ChapterRoad, clearRing, ring, type Road } from './road';

/** The screen the app is recorded on (scripts/with-xvfb.sh's default). */
const SCREEN = { width: 1280, height: 800 };
/** Quiet between two sentences, and at either end of a chapter. */
const GAP_SECONDS = 0.45;

export interface GuideMediaOptions {
  /** Gets velmo/videos/{id}.mp4, .jpg, .vtt and guide/{picture}.webp. */
  outDir: string;
  /** Only these chapters (default: all). */
  chapters?: string[];
  /** Only the first scenes of each chapter: a short chapter that proves the road. */
  scenes?: number;
  log?: (line: string) => void;
}

/** The sentences a chapter's video narrates, in order (with the same cut as `scenes`). */
export function narrationOf(id: string, scenes?: number): string[] {
  const road = CHAPTER_ROADS.find((chapter) => chapter.id === id);
  if (!road) throw new Error(`There is no chapter "${id}"; the chapters are ${chapterIds().join(', ')}.`);
  return road.scenes.slice(0, scenes).map((scene) => scene.say);
}

export const chapterIds = () => CHAPTER_ROADS.map((chapter) => chapter.id);

const wait = (ms: number) => new Promise((done) => setTimeout(done, Math.max(0, ms)));

/** Puts `from` at `path` whole or not at all, so that a served file is never half written. */
function place(from: string, path: string): void {
  copyFileSync(from, `${path}.part`);
  renameSync(`${path}.part`, path);
}

export async function buildGuideMedia(options: GuideMediaOptions): Promise<void> {
  const log = options.log ?? ((line: string) => console.log(line));
  const binary = findAssistant();
  const browserPath = findChromium();
  if (!binary) throw new Error('velmo-assistant is not built: build Velmo first (make build).');
  if (!browserPath) throw new Error('Chromium is missing: install it with scripts/setup.sh.');
  const wanted = options.chapters ?? chapterIds();
  for (const id of wanted) narrationOf(id);

  const videos = join(options.outDir, 'velmo', 'videos');
  const pictures = join(options.outDir, 'guide');
  mkdirSync(videos, { recursive: true });
  mkdirSync(pictures, { recursive: true });
  const work = mkdtempSync(join(tmpdir(), 'velmo-guide-media-'));

  const port = await freePort();
  const origin = `http://127.0.0.1:${port}`;
  log('Building the web app for the recording');
  buildFrontEnd(origin, join(work, 'dist'));
  const service = await startService(binary, port, join(work, 'dist'), undefined, [
    '--guide-media',
    options.outDir,
  ]);
  let context: BrowserContext | undefined;
  let pictureBrowser: Browser | undefined;
  // A fresh profile that never offers to save the demo account's password over the app.
  mkdirSync(join(work, 'profile', 'Default'), { recursive: true });
  writeFileSync(
    join(work, 'profile', 'Default', 'Preferences'),
    JSON.stringify({ credentials_enable_service: false, profile: { password_manager_enabled: false } }),
  );
  try {
    context = await chromium.launchPersistentContext(join(work, 'profile'), {
      executablePath: browserPath,
      headless: false,
      viewport: null,
      baseURL: origin,
      args: [
        '--kiosk',
        '--window-position=0,0',
        `--window-size=${SCREEN.width},${SCREEN.height}`,
        '--disable-gpu',
        '--no-first-run',
        '--hide-scrollbars',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--use-fake-ui-for-media-stream',
        '--use-fake-device-for-media-stream',
      ],
    });
    const page = context.pages()[0] ?? (await context.newPage());
    // The X pointer rests in a corner, where it draws no tooltip over the recording.
    execFileSync('xdotool', ['mousemove', String(SCREEN.width - 1), String(SCREEN.height - 1)]);
    await signInThroughConnectPage(page, service);

    const pictureContext = async (size: { width: number; height: number }, signedIn: boolean) => {
      pictureBrowser ??= await chromium.launch({
        executablePath: browserPath,
        headless: true,
        args: ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
      });
      const other = await pictureBrowser.newContext({ baseURL: origin, viewport: size });
      const otherPage = await other.newPage();
      if (signedIn) await signInThroughConnectPage(otherPage, service);
      return { other, otherPage };
    };
    const road = makeRoad(page, service, work, pictures, pictureContext);

    for (const chapter of CHAPTER_ROADS.filter((one) => wanted.includes(one.id))) {
      log(`Recording "${chapter.id}"`);
      await recordChapter(chapter, road, work, videos, options.scenes);
    }
  } finally {
    await context?.close().catch(() => undefined);
    await pictureBrowser?.close().catch(() => undefined);
    service.stop();
    rmSync(work, { recursive: true, force: true });
  }
  log(`The guide's media are in ${options.outDir}`);
}

function makeRoad(
  page: Page,
  service: RunningService,
  work: string,
  pictures: string,
  pictureContext: (
    size: { width: number; height: number },
    signedIn: boolean,
  ) => Promise<{ other: BrowserContext; otherPage: Page }>,
): Road {
  let session: Promise<string> | undefined;
  let emulation: Promise<CDPSession> | undefined;
  const save = (name: string, png: string) => {
    webp(png, join(work, `${name}.webp`));
    place(join(work, `${name}.webp`), join(pictures, `${name}.webp`));
  };
  return {
    page,
    service,
    session: () => (session ??= newSession(service, 'Northwind Labs platform engineer')),
    sessionEnded: () => {
      session = undefined;
    },
    point: (target, options) => ring(page, target, options?.optional ?? false),
    async picture(name) {
      await clearRing(page);
      const png = join(work, `${name}.png`);
      await page.screenshot({ path: png });
      save(name, png);
    },
    async pictureAt(name, path, size, signedIn = true) {
      const { other, otherPage } = await pictureContext(size, signedIn);
      try {
        await otherPage.goto(path);
        await otherPage.waitForLoadState('networkidle');
        const png = join(work, `${name}.png`);
        await otherPage.screenshot({ path: png });
        save(name, png);
      } finally {
        await other.close();
      }
    },
    async windowWidth(width) {
      // The kiosk window keeps its size; the page is laid out at the narrow width instead, at
      // the window's left with the screen's ground beside it, as a narrow window would stand.
      // The override lasts as long as the session that set it.
      const cdp = await (emulation ??= page.context().newCDPSession(page));
      if (width) {
        await cdp.send('Emulation.setDeviceMetricsOverride', {
          width,
          height: SCREEN.height,
          deviceScaleFactor: 1,
          mobile: false,
        });
      } else {
        await cdp.send('Emulation.clearDeviceMetricsOverride');
      }
      await page.waitForFunction((w) => window.innerWidth <= w, width ?? SCREEN.width);
    },
  };
}

async function recordChapter(
  chapter: ChapterRoad,
  road: Road,
  work: string,
  videos: string,
  scenes?: number,
): Promise<void> {
  const dir = join(work, chapter.id);
  mkdirSync(dir);
  const chosen = chapter.scenes.slice(0, scenes);
  const clips: Clip[] = chosen.map((scene, index) => speak(scene.say, join(dir, `${index}.wav`)));
  await chapter.prepare?.(road);
  await road.page.waitForLoadState('networkidle');

  const raw = join(dir, 'screen.mkv');
  const recording = await ScreenRecording.start(raw, SCREEN);
  const placed: { clip: Clip; at: number }[] = [];
  const cues: Cue[] = [];
  try {
    await wait(GAP_SECONDS * 1000);
    for (const [index, scene] of chosen.entries()) {
      const at = recording.now();
      placed.push({ clip: clips[index], at });
      cues.push({ start: at, end: at + clipSeconds(clips[index]), text: scene.say });
      try {
        await scene.act?.(road);
      } catch (error) {
        throw new Error(
          `The "${chapter.id}" chapter could not do what its sentence ${index + 1} shows ("${scene.say}"): ${String(error)}`,
        );
      }
      await wait((at + clipSeconds(clips[index]) + GAP_SECONDS - recording.now()) * 1000);
    }
  } finally {
    await recording.stop();
  }
  await clearRing(road.page);
  const seconds = cues[cues.length - 1].end + GAP_SECONDS;

  const narration = join(dir, 'narration.wav');
  writeFileSync(narration, mixAt(placed, seconds, clips[0].rate));
  encodeChapter(raw, narration, seconds, join(dir, 'video.mp4'));
  // The poster shows the chapter under way: the end of its first sentence.
  poster(join(dir, 'video.mp4'), Math.min(cues[0].end, seconds - 0.1), join(dir, 'poster.jpg'));
  writeFileSync(join(dir, 'captions.vtt'), webVtt(cues));
  place(join(dir, 'video.mp4'), join(videos, `${chapter.id}.mp4`));
  place(join(dir, 'poster.jpg'), join(videos, `${chapter.id}.jpg`));
  place(join(dir, 'captions.vtt'), join(videos, `${chapter.id}.vtt`));
}
