import { useEffect, useState } from 'react';

import { fetchSession } from '../session/fetchSession';
import { companionFailed, companionSynced, type CompanionState, initialCompanion } from './companionState';

export const COMPANION_POLL_MS = 2000;

/**
 * Polls the session at once and every 2 s while the view is open. Unlike the desktop panel it
 * keeps polling when the page is hidden: a phone screen that dims should wake up current.
 */
export function useCompanionSync(id: string): CompanionState {
  const [state, setState] = useState<CompanionState>(initialCompanion);

  useEffect(() => {
    let left = false;
    const load = async () => {
      try {
        const reply = await fetchSession(id);
        if (!left) setState((held) => companionSynced(held, reply));
      } catch {
        if (!left) setState(companionFailed);
      }
    };
    void load();
    const timer = setInterval(() => void load(), COMPANION_POLL_MS);
    return () => {
      left = true;
      clearInterval(timer);
    };
  }, [id]);

  return state;
}
