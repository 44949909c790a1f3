import { readStored, writeStored } from '../service/storage';

export type ThemeChoice = 'system' | 'light' | 'dark';
export type Theme = 'light' | 'dark';

export const THEME_KEY = 'velmo.theme';
export const THEME_EVENT = 'velmo-theme';
const LIGHT_QUERY = '(prefers-color-scheme: light)';

export function readThemeChoice(): ThemeChoice {
  const stored = readStored('local', THEME_KEY);
  return stored === 'light' || stored === 'dark' || stored === 'system' ? stored : 'system';
}

function lightQuery(): MediaQueryList | null {
  try {
    return typeof window.matchMedia === 'function' ? window.matchMedia(LIGHT_QUERY) : null;
  } catch {
    return null;
  }
}

export function effectiveTheme(choice: string = readThemeChoice()): Theme {
  if (choice === 'light' || choice === 'dark') return choice;
  return lightQuery()?.matches ? 'light' : 'dark';
}

export function applyTheme(): Theme {
  const theme = effectiveTheme();
  document.documentElement.setAttribute('data-theme', theme);
  // The early script painted the background inline; the variables take over from here.
  document.documentElement.style.removeProperty('background');
  window.dispatchEvent(new CustomEvent<Theme>(THEME_EVENT, { detail: theme }));
  return theme;
}

export function saveThemeChoice(choice: ThemeChoice): void {
  writeStored('local', THEME_KEY, choice);
  applyTheme();
}

/**
 * Keeps this window's theme current: the computer switching between light and dark, and a choice
 * made in another Velmo window (they share one storage, whose event reaches the others).
 */
export function followThemeChanges(): () => void {
  applyTheme();
  const query = lightQuery();
  const onScheme = () => {
    if (readThemeChoice() === 'system') applyTheme();
  };
  const onStorage = (event: StorageEvent) => {
    if (event.key === THEME_KEY || event.key === null) applyTheme();
  };
  query?.addEventListener?.('change', onScheme);
  window.addEventListener('storage', onStorage);
  return () => {
    query?.removeEventListener?.('change', onScheme);
    window.removeEventListener('storage', onStorage);
  };
}
