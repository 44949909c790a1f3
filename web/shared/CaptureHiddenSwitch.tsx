import { useState } from 'react';

import { applyCaptureHidden, readCaptureHidden, useCaptureHiding } from './captureHidden';

interface CaptureHiddenSwitchProps {
  className?: string;
  /** A line under the label, saying what the switch does. */
  hint?: string;
  /** Where the shell's refusal goes; without it, the switch shows it under itself. */
  onError?: (text: string) => void;
}

/**
 * "Hidden from screen share", or the sentence saying why this computer cannot hide Velmo's
 * windows: a switch that reads on while the windows can be seen would mislead the user.
 */
export function CaptureHiddenSwitch({
  className = 've-hidden-switch',
  hint,
  onError,
}: CaptureHiddenSwitchProps) {
  const hiding = useCaptureHiding();
  const [wanted, setWanted] = useState(readCaptureHidden);
  const [error, setError] = useState('');

  if (hiding.state === 'unavailable') {
    return <p className="ve-hidden-note">{hiding.sentence}</p>;
  }

  const toggle = async (on: boolean) => {
    setWanted(on);
    setError('');
    try {
      await applyCaptureHidden(on);
    } catch (failure) {
      setWanted(!on);
      const text = failure instanceof Error ? failure.message : String(failure);
      if (onError) onError(text);
      else setError(text);
    }
  };

  return (
    <div>
      <label className={className}>
        <input
          type="checkbox"
          role="switch"
          checked={wanted}
          onChange={(event) => toggle(event.target.checked)}
        />
        {hint ? (
          <span>
            <strong>Hidden from screen share</strong>
            <small>{hint}</small>
          </span>
        ) : (
          'Hidden from screen share'
        )}
      </label>
      {error && <p className="ve-hidden-note">{error}</p>}
    </div>
  );
}
