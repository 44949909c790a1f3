import { useState } from 'react';

import { applyCaptureHidden, readCaptureHidden, useCaptureHiding } from './captureHidden';

/**
 * "Hidden from screen share", or the sentence saying why this computer cannot hide Velmo's
 * windows: a switch that reads on while the windows can be seen would mislead the user.
 */
export function CaptureHiddenSwitch() {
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
      setError(failure instanceof Error ? failure.message : String(failure));
    }
  };

  return (
    <div>
      <label className="ve-hidden-switch">
        <input
          type="checkbox"
          role="switch"
          checked={wanted}
          onChange={(event) => toggle(event.target.checked)}
        />
        Hidden from screen share
      </label>
      {error && <p className="ve-hidden-note">{error}</p>}
    </div>
  );
}
