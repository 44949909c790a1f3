import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';

export interface ListWindow {
  /** How many items, counted from the newest, are drawn. */
  shown: number;
  /** How many older items are left out. */
  left: number;
  /** Draws `step` more. */
  more: () => void;
  /** For the "show earlier" control: it draws more by itself when scrolled into view. */
  edge: (element: HTMLElement | null) => void;
}

/**
 * How much of a growing list the page draws: the newest `step` items, `step` more each time the
 * user reaches the end drawn, and the newest `step` again whenever the list grows (the view goes
 * to the newest item then). Every row drawn costs the web engine 10 to 20 kB that no script can
 * give back, so an interview of hours keeps a few dozen rows in the page instead of hundreds.
 * `beforeMore` runs just before more are drawn (to note the scroll position, say).
 */
export function useListWindow(count: number, step: number, beforeMore?: () => void): ListWindow {
  const [shown, setShown] = useState(step);
  const [seen, setSeen] = useState(count);
  if (count !== seen) {
    // Adjusted while drawing, so the longer list is never drawn whole first.
    setSeen(count);
    if (count > seen) setShown(step);
  }
  const before = useRef(beforeMore);
  useLayoutEffect(() => {
    before.current = beforeMore;
  });
  const more = useCallback(() => {
    before.current?.();
    setShown((drawn) => drawn + step);
  }, [step]);

  const watcher = useRef<IntersectionObserver | null>(null);
  const edge = useCallback(
    (element: HTMLElement | null) => {
      watcher.current?.disconnect();
      watcher.current = null;
      if (!element || typeof IntersectionObserver === 'undefined') return;
      watcher.current = new IntersectionObserver((entries) => {
        if (entries.some((entry) => entry.isIntersecting)) more();
      });
      watcher.current.observe(element);
    },
    [more],
  );
  useEffect(() => () => watcher.current?.disconnect(), []);

  const drawn = Math.min(shown, count);
  return { shown: drawn, left: count - drawn, more, edge };
}

/** The "show earlier" control's text: "Show 40 earlier lines", "Show 1 earlier line". */
export function earlierText(left: number, step: number, item: string): string {
  const next = Math.min(step, left);
  return `Show ${next} earlier ${item}${next === 1 ? '' : 's'}`;
}
