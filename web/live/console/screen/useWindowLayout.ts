import { useSyncExternalStore } from 'react';

/** wide: over 960 px; narrow: 960 px and less; compact: also 620 px and less. */
export type WindowLayout = 'wide' | 'narrow' | 'compact';

export const NARROW_MAX_PX = 960;
export const COMPACT_MAX_PX = 620;

function layoutNow(): WindowLayout {
  const width = window.innerWidth;
  if (width <= COMPACT_MAX_PX) return 'compact';
  return width <= NARROW_MAX_PX ? 'narrow' : 'wide';
}

function subscribe(changed: () => void) {
  window.addEventListener('resize', changed);
  return () => window.removeEventListener('resize', changed);
}

/** The layout for the window's width; which section shows in narrow windows is decided here, not in CSS. */
export function useWindowLayout(): WindowLayout {
  return useSyncExternalStore(subscribe, layoutNow, () => 'wide');
}
