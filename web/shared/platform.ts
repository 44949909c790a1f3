// The one place that tells the desktop app from a browser. Everything that behaves differently
// in the two asks `platform()` and finds its answer in platform.desktop.ts or
// platform.browser.ts; a new difference is a new member of `Platform` and of both variants.
import { isDesktopShell } from '../shell/bridge';
import { browserPlatform } from './platform.browser';
import { desktopPlatform } from './platform.desktop';

export interface Platform {
  /** What a new session records as the client that created it. */
  readonly client: 'desktop' | 'web';
  /** Sets up what every window of this platform needs once its script has loaded. */
  startWindow(): void;
  /** Whether a start without tokens may leave for the connect page by itself. */
  readonly signsInByItself: boolean;
  /**
   * Opens the connect page where its code can come back from, or null where the window goes
   * there itself and returns to /auth/callback.
   */
  readonly openConnectPage: ((url: string) => Promise<void>) | null;
  /** Whether the sign-in screen takes a code copied from the connect page. */
  readonly takesSignInCodes: boolean;
  /** How a link to another web site opens: a new tab, or (no target) the system browser. */
  readonly outsideLinkTarget: { target?: '_blank'; rel?: string };
  /** Whether Velmo's windows may be kept out of screen sharing here (the shell has the last word). */
  readonly mayHideWindows: boolean;
}

/** This window's platform. */
export function platform(): Platform {
  return isDesktopShell() ? desktopPlatform : browserPlatform;
}
