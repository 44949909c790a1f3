import { useEffect, useState } from 'react';

import { effectiveTheme, type Theme, THEME_EVENT } from './theme';

function themeOnPage(): Theme {
  const shown = document.documentElement.getAttribute('data-theme');
  return shown === 'light' || shown === 'dark' ? shown : effectiveTheme();
}

/** The theme this window shows, kept current as it changes. */
export function useCurrentTheme(): Theme {
  const [theme, setTheme] = useState<Theme>(themeOnPage);
  useEffect(() => {
    const onTheme = (event: Event) => setTheme((event as CustomEvent<Theme>).detail);
    window.addEventListener(THEME_EVENT, onTheme);
    return () => window.removeEventListener(THEME_EVENT, onTheme);
  }, []);
  return theme;
}

export const currentTheme = useCurrentTheme;
