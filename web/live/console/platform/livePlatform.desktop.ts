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
  async takeScreenshot() {
    const text = await invokeShell('capture_screen');
    return new Blob([base64Bytes(String(text))], { type: 'image/png' });
  },
};
