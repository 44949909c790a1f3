import { useState } from 'react';

import { readMicrophoneChoice, saveMicrophoneChoice } from '../shared/microphoneChoice';

/** The inputs the desktop app reported, and the one the computer uses by default. */
export interface Microphones {
  inputs: string[];
  defaultInput: string | null;
}

/** Which input the interview's microphone capture records from (desktop app only). */
export function MicrophoneChoice({ microphones }: { microphones: Microphones | null }) {
  const [chosen, setChosen] = useState(readMicrophoneChoice);
  const inputs = microphones?.inputs ?? [];
  // A device that is gone since it was chosen is not offered; the default stands in for it.
  const value = inputs.includes(chosen) ? chosen : '';
  const choose = (name: string) => {
    setChosen(name);
    saveMicrophoneChoice(name);
  };
  const fallback = microphones?.defaultInput ? `Default (${microphones.defaultInput})` : 'Default microphone';
  return (
    <div className="ve-dash-field">
      <label htmlFor="ni-microphone">Microphone</label>
      <select id="ni-microphone" value={value} onChange={(e) => choose(e.target.value)}>
        <option value="">{fallback}</option>
        {inputs.map((name) => (
          <option key={name} value={name}>
            {name}
          </option>
        ))}
      </select>
    </div>
  );
}
