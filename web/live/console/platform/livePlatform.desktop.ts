import { invokeShell } from '../../../shell/bridge';
import { DesktopListening } from './desktopListening';
import type { LivePlatform } from './livePlatformTypes';

function base64Bytes(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text.trim());
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Inside the Velmo desktop app: the shell captures the call, the microphone and the screen. */
export const desktopLive: LivePlatform = {
  desktop: true,
  listen: (options) => new DesktopListening(options),
  screenshotLeavesOutVelmo: true,
  async takeScreenshot() {
    // The meeting as it is under Velmo's console and panel, which leave the screen for a moment.
    const text = await invokeShell('capture_screen', { leave_out_velmo: true });
    return new Blob([base64Bytes(String(text))], { type: 'image/png' });
  },
};
