// The one place that tells the desktop app from a browser. Everything that behaves differently
// in the two asks `platform()` and finds its answer in platform.desktop.ts or
// platform.browser.ts; a new difference is a new member of `Platform` and of both variants.
import { isDesktopShell } from '../shell/bridge';
import { browserPlatform } from './platform.browser';
import { desktopPlatform } from './platform.desktop';
import type { Platform } from './platformTypes';

export type { Platform } from './platformTypes';

/** This window's platform. */
export function platform(): Platform {
  return isDesktopShell() ? desktopPlatform : browserPlatform;
}
