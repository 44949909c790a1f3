// The sound check's part of the desktop-or-browser choice, made by shared/platform.ts.
import { platform } from '../../shared/platform';
import { browserSoundCheckPlatform } from './soundCheckPlatform.browser';
import { desktopSoundCheckPlatform } from './soundCheckPlatform.desktop';
import type { SoundCheckPlatform } from './soundCheckPlatformTypes';

export function soundCheckPlatform(): SoundCheckPlatform {
  return platform().client === 'desktop' ? desktopSoundCheckPlatform : browserSoundCheckPlatform;
}
