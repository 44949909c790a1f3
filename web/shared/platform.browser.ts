import type { Platform } from './platformTypes';

/** An ordinary browser tab, or the installed web app. */
export const browserPlatform: Platform = {
  client: 'web',
  startWindow() {},
  signsInByItself: true,
  openConnectPage: null,
  takesSignInCodes: false,
  outsideLinkTarget: { target: '_blank', rel: 'noopener noreferrer' },
  mayHideWindows: false,
  reportNames: { app: 'Velmo web', platform: 'Web' },
  appVersion: () => '',
  pictureOfOwnWindow: null,
};
