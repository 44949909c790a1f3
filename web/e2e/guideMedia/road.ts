// What a chapter's road can do in the app while it is recorded: show something with a ring
// around it, and take the written guide's pictures.
import type { Locator, Page } from 'playwright-core';

import type { RunningService } from '../web/service';

export interface Road {
  /** The recorded window. */
  page: Page;
  service: RunningService;
  /** An open session the chapter works in, opened through the service. */
  session(): Promise<string>;
  /** The chapter ended the session it was in: the next chapter that needs one gets a new one. */
  sessionEnded(): void;
  /** Draws a ring around `target` (scrolled into view) until the next one; false when absent. */
  point(target: Locator, options?: { optional?: boolean }): Promise<boolean>;
  /** The recorded window as the written guide's picture `name`. */
  picture(name: string): Promise<void>;
  /** A picture of `path` in a window of `size` of its own, for the narrow and small pictures. */
  pictureAt(
    name: string,
    path: string,
    size: { width: number; height: number },
    signedIn?: boolean,
  ): Promise<void>;
  /** Resizes the recorded window (a narrow browser window beside a call); none restores it. */
  windowWidth(width?: number): Promise<void>;
}

export interface Scene {
  /** The sentence narrated while `act` runs. */
  say: string;
  act?: (road: Road) => Promise<void>;
}

export interface ChapterRoad {
  id: string;
  /** Brings the app where the chapter starts, before the recording does. */
  prepare?: (road: Road) => Promise<void>;
  scenes: Scene[];
}

const RING_ID = 'velmo-guide-ring';

/** The ring the narration points with, drawn above the page without changing its layout. */
export async function ring(page: Page, target: Locator, optional: boolean): Promise<boolean> {
  try {
    await target.first().waitFor({ state: 'visible', timeout: optional ? 1500 : 8000 });
  } catch (error) {
    if (optional) return false;
    throw error;
  }
  // A list that has just changed may draw its element again: look it up once more then.
  let box = null;
  for (let attempt = 0; attempt < 3 && !box; attempt += 1) {
    try {
      await target.first().scrollIntoViewIfNeeded({ timeout: 2000 });
      box = await target.first().boundingBox();
    } catch (error) {
      if (attempt === 2) throw error;
    }
  }
  if (!box) return false;
  await page.evaluate(
    ({ id, box }) => {
      let mark = document.getElementById(id);
      if (!mark) {
        mark = document.createElement('div');
        mark.id = id;
        mark.setAttribute('aria-hidden', 'true');
        mark.style.cssText =
          'position:fixed;z-index:2147483647;pointer-events:none;border:3px solid #f5a524;' +
          'border-radius:10px;box-shadow:0 0 0 4px rgba(245,165,36,.35);transition:all .25s ease';
        document.body.appendChild(mark);
      }
      Object.assign(mark.style, {
        left: `${box.x - 6}px`,
        top: `${box.y - 6}px`,
        width: `${box.width + 12}px`,
        height: `${box.height + 12}px`,
      });
    },
    { id: RING_ID, box },
  );
  return true;
}

/** Takes the ring away, so that pictures show the app alone. */
export async function clearRing(page: Page): Promise<void> {
  await page.evaluate((id) => document.getElementById(id)?.remove(), RING_ID);
}
