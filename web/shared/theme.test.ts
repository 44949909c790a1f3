import { afterEach, describe, expect, it, vi } from 'vitest';

import bootScript from '../public/theme-boot.js?raw';
import { effectiveTheme, followThemeChanges, readThemeChoice, saveThemeChoice, THEME_KEY } from './theme';

/** A computer whose colour-scheme preference the test can switch. */
function computerPrefers(light: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return light;
    },
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  window.matchMedia = vi.fn(() => query as unknown as MediaQueryList);
  return {
    switchTo(next: boolean) {
      light = next;
      listeners.forEach((listener) => listener());
    },
  };
}

const shown = () => document.documentElement.getAttribute('data-theme');

afterEach(() => {
  document.documentElement.removeAttribute('data-theme');
  document.documentElement.removeAttribute('style');
  // @ts-expect-error jsdom has none; each test brings its own
  delete window.matchMedia;
});

describe('the theme', () => {
  it.each([
    ['light', false, 'light'],
    ['dark', true, 'dark'],
    ['system', true, 'light'],
    ['system', false, 'dark'],
    ['purple', true, 'light'],
  ])('choice %s with a light preference %s is %s', (choice, light, theme) => {
    computerPrefers(light);
    expect(effectiveTheme(choice)).toBe(theme);
  });

  it('is dark when the platform cannot tell, and reads a missing or unreadable choice as system', () => {
    expect(effectiveTheme('system')).toBe('dark');
    localStorage.setItem(THEME_KEY, 'sepia');
    expect(readThemeChoice()).toBe('system');
    const broken = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(readThemeChoice()).toBe('system');
    broken.mockRestore();
  });

  it.each([
    ['dark', false, 'dark', 'rgb(2, 9, 38)'],
    ['light', false, 'light', 'rgb(244, 247, 251)'],
    [null, true, 'light', 'rgb(244, 247, 251)'],
    [null, false, 'dark', 'rgb(2, 9, 38)'],
  ])(
    'paints the first frame for a stored %s (light preference %s) in %s',
    (stored, light, theme, background) => {
      computerPrefers(light);
      if (stored) localStorage.setItem(THEME_KEY, stored);
      new Function(bootScript)();
      expect(shown()).toBe(theme);
      expect(document.documentElement.style.background).toBe(background);
    },
  );

  const storedValues = [null, 'system', 'light', 'dark', 'purple', '', 'Light'];
  it.each(storedValues.flatMap((stored) => [true, false].map((light) => [stored, light] as const)))(
    'reads a stored %s (light preference %s) the same way in the early script and the app',
    (stored, light) => {
      computerPrefers(light);
      if (stored !== null) localStorage.setItem(THEME_KEY, stored);
      new Function(bootScript)();
      expect(shown()).toBe(effectiveTheme());
    },
  );

  it('follows the computer only while the choice is system, and announces each change', () => {
    const computer = computerPrefers(false);
    const announced: string[] = [];
    const onTheme = (event: Event) => announced.push((event as CustomEvent<string>).detail);
    window.addEventListener('velmo-theme', onTheme);
    const stop = followThemeChanges();
    expect(shown()).toBe('dark');
    computer.switchTo(true);
    expect(shown()).toBe('light');
    saveThemeChoice('dark');
    expect(localStorage.getItem(THEME_KEY)).toBe('dark');
    computer.switchTo(false);
    computer.switchTo(true);
    expect(shown()).toBe('dark');
    expect(announced).toEqual(['dark', 'light', 'dark']);
    stop();
    window.removeEventListener('velmo-theme', onTheme);
  });

  it("takes another window's choice from the storage event", () => {
    computerPrefers(false);
    const stop = followThemeChanges();
    expect(shown()).toBe('dark');
    // The other window wrote the shared storage; this one only hears the event.
    localStorage.setItem(THEME_KEY, 'light');
    window.dispatchEvent(new StorageEvent('storage', { key: THEME_KEY, newValue: 'light' }));
    expect(shown()).toBe('light');
    stop();
  });
});
