// The shapes of the desktop-or-browser choice, apart from the choice itself, so that the
// variants and the chooser each import them and never one another.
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
  /** How a problem report names the app ("Velmo desktop", "Velmo web") and the platform. */
  readonly reportNames: { readonly app: string; readonly platform: string };
  /** The app's version where it is known (the desktop app), else empty. */
  appVersion(): string;
  /** A picture of the app's own main window as PNG in Base64, or null where there is none. */
  readonly pictureOfOwnWindow: (() => Promise<string>) | null;
}
