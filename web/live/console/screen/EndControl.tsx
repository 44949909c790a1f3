import { Power } from 'lucide-react';

import type { LiveSession } from '../useLiveSession';

/** "End" arms a confirmation that disarms itself after a few seconds. */
export function EndControl({ live }: { live: LiveSession }) {
  if (!live.confirmingEnd) {
    return (
      <button
        type="button"
        className="ve-button ve-live-danger ve-live-action"
        title="End the interview and write a summary"
        disabled={live.ending}
        onClick={live.armEnd}
      >
        <Power size={16} aria-hidden="true" />
        <span className="ve-live-label">{live.ending ? 'Ending…' : 'End'}</span>
      </button>
    );
  }
  return (
    <div role="group" aria-label="End the interview?" className="ve-live-end-confirm">
      <button type="button" className="ve-button ve-button-quiet" onClick={live.keepGoing}>
        Keep going
      </button>
      <button
        type="button"
        className="ve-button ve-live-button-live"
        // Focused at once: a second press of Enter confirms.
        autoFocus
        onClick={live.confirmEnd}
      >
        End and summarise
      </button>
    </div>
  );
}
