import { Power } from 'lucide-react';

export interface EndControlProps {
  confirming: boolean;
  ending: boolean;
  onArm: () => void;
  onKeepGoing: () => void;
  onConfirm: () => void;
}

/** "End" arms a confirmation that disarms itself after a few seconds. */
export function EndControl({ confirming, ending, onArm, onKeepGoing, onConfirm }: EndControlProps) {
  if (!confirming) {
    return (
      <button
        type="button"
        className="ve-button ve-live-danger ve-live-action"
        title="End the interview and write a summary"
        disabled={ending}
        onClick={onArm}
      >
        <Power size={16} aria-hidden="true" />
        <span className="ve-live-label">{ending ? 'Ending…' : 'End'}</span>
      </button>
    );
  }
  return (
    <div role="group" aria-label="End the interview?" className="ve-live-end-confirm">
      <button type="button" className="ve-button ve-button-quiet" onClick={onKeepGoing}>
        Keep going
      </button>
      <button
        type="button"
        className="ve-button ve-live-button-live"
        // Focused at once: a second press of Enter confirms.
        autoFocus
        onClick={onConfirm}
      >
        End and summarise
      </button>
    </div>
  );
}
