import { BrowserListening } from './browserListening';
import { browserScreenshot } from './browserScreenshot';
import type { LivePlatform } from './livePlatformTypes';

/** In a browser: its own speech recogniser, and screen sharing for screenshots. */
export const browserLive: LivePlatform = {
  desktop: false,
  listen: (options) => new BrowserListening(options),
  takeScreenshot: browserScreenshot,
  // Its own tab is not offered, but a shared screen or window may still show it.
  screenshotLeavesOutVelmo: false,
};
