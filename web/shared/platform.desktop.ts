import { invokeShell, shellBridge } from '../shell/bridge';
import { installLinkHandling } from './linkHandling';
import type { Platform } from './platformTypes';

/** Inside the Velmo desktop app, with the shell's bridge at hand. */
export const desktopPlatform: Platform = {
  client: 'desktop',
  startWindow() {
    installLinkHandling();
  },
  // The window cannot leave for another site and come back on its own.
  signsInByItself: false,
  openConnectPage: async (url) => {
    const bridge = shellBridge();
    if (!bridge) throw new Error('This needs the Velmo desktop app.');
    await bridge.openUrl(url);
  },
  takesSignInCodes: true,
  outsideLinkTarget: {},
  mayHideWindows: true,
  reportNames: { app: 'Velmo desktop', platform: 'Desktop app' },
  appVersion: () => shellBridge()?.app.version ?? '',
  pictureOfOwnWindow: () => invokeShell('capture_app_window'),
};
