import { Monitor, Moon, Sun } from 'lucide-react';
import { useState } from 'react';

import { readThemeChoice, saveThemeChoice, type ThemeChoice } from './theme';

const CHOICES: { value: ThemeChoice; name: string; note: string; Icon: typeof Sun }[] = [
  { value: 'system', name: 'System', note: 'Follows your computer', Icon: Monitor },
  { value: 'light', name: 'Light', note: 'Bright and clear', Icon: Sun },
  { value: 'dark', name: 'Dark', note: 'Easy on the eyes', Icon: Moon },
];

/** The theme choice, saved for every Velmo window on this device. */
export function AppearanceSettings() {
  const [choice, setChoice] = useState<ThemeChoice>(readThemeChoice);
  const choose = (value: ThemeChoice) => {
    setChoice(value);
    saveThemeChoice(value);
  };
  return (
    <section className="ve-card ve-settings-card">
      <div>
        <h2>Appearance</h2>
        <p className="ve-settings-sub">Applies to every Velmo window on this device</p>
      </div>
      <div role="radiogroup" aria-label="Theme" className="ve-theme-choices">
        {CHOICES.map(({ value, name, note, Icon }) => (
          <button
            key={value}
            type="button"
            role="radio"
            aria-checked={choice === value}
            className="ve-theme-choice"
            onClick={() => choose(value)}
          >
            <Icon size={18} aria-hidden="true" />
            <span>{name}</span>
            <small>{note}</small>
          </button>
        ))}
      </div>
    </section>
  );
}
