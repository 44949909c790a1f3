// The live console's part of the desktop-or-browser choice, made by shared/platform.ts: what
// differs here lives in livePlatform.desktop.ts and livePlatform.browser.ts; a new difference is a
// new member of `LivePlatform` and of both variants.
import { platform } from '../../../shared/platform';
import { browserLive } from './livePlatform.browser';
import { desktopLive } from './livePlatform.desktop';
import type { LivePlatform } from './livePlatformTypes';

export type { Listening, ListeningOptions, LivePlatform } from './livePlatformTypes';

/** This window's live console platform. */
export function livePlatform(): LivePlatform {
  return platform().client === 'desktop' ? desktopLive : browserLive;
}
