import { captureHiding } from '../../shared/captureHidden';
import { invokeShell } from '../../shell/bridge';
import { desktopSoundCheck } from './desktopSoundCheck';
import type { ScreenSharing } from './readyCheck';
import type { SoundCheckPlatform } from './soundCheckPlatformTypes';

function sentenceOf(failure: unknown): string {
  const message = (failure as { message?: unknown } | null)?.message;
  const text = typeof message === 'string' ? message : String(failure ?? '');
  return text.replace(/\.$/, '') || 'the screenshot failed';
}

/** The primary screen as the shell captures it, with whether Velmo's windows are kept out. */
async function desktopScreenSharing(): Promise<ScreenSharing> {
  const [shot, hidden] = await Promise.allSettled([invokeShell('capture_screen'), invokeShell('is_hidden')]);
  const hiding = captureHiding();
  return {
    desktop: true,
    picture: shot.status === 'fulfilled' ? `data:image/png;base64,${String(shot.value).trim()}` : null,
    pictureFailure: shot.status === 'rejected' ? sentenceOf(shot.reason) : '',
    hidden: hidden.status === 'fulfilled' && hidden.value === true,
    cannotHide: hiding.state === 'unavailable' ? hiding.sentence : null,
  };
}

/** Inside the desktop app: the shell's captures of the microphone and the call, and its screenshots. */
export const desktopSoundCheckPlatform: SoundCheckPlatform = {
  desktop: true,
  run: desktopSoundCheck,
  screenSharing: desktopScreenSharing,
};
