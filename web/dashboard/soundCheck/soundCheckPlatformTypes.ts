// The shapes of the desktop-or-browser choice, apart from the choice itself, so that the
// variants and the chooser each import them and never one another.
import type { ScreenSharing } from './readyCheck';
import type { CheckOutcome, CheckSettings, CheckView } from './soundCheckTypes';

export interface SoundCheckPlatform {
  /** Whether the desktop app's own parts are at hand: the call's sound, the voice sample, screenshots. */
  readonly desktop: boolean;
  run(settings: CheckSettings, view: CheckView): Promise<CheckOutcome>;
  /** What a shared whole screen shows of Velmo here. */
  screenSharing(): Promise<ScreenSharing>;
}
