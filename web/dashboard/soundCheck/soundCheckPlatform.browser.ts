import { browserSoundCheck } from './browserSoundCheck';
import type { SoundCheckPlatform } from './soundCheckPlatformTypes';

/** In a browser: the microphone through the browser; no picture of the screen without asking. */
export const browserSoundCheckPlatform: SoundCheckPlatform = {
  desktop: false,
  run: browserSoundCheck,
  screenSharing: async () => ({
    desktop: false,
    picture: null,
    pictureFailure: '',
    hidden: false,
    cannotHide: null,
  }),
};
