import { useState } from 'react';
import { useParams } from 'react-router-dom';

import { AndroidLook } from './AndroidLook';
import { IphoneLook } from './IphoneLook';
import { useCompanionSync } from './useCompanionSync';
import './mobile.css';

type Look = 'ios' | 'android';

const LOOKS: { look: Look; label: string }[] = [
  { look: 'ios', label: 'iOS Companion View' },
  { look: 'android', label: 'Android Live View' },
];

/** The interview on a second device at "/session/:id/mobile": read-only, kept current by polling. */
export function MobileCompanionView() {
  const { id = '' } = useParams();
  const synced = useCompanionSync(id);
  const [look, setLook] = useState<Look>('ios');

  return (
    <div className="ve-phone-backdrop">
      <main className="ve-phone-frame">
        <div className="ve-phone-looks" role="group" aria-label="Look">
          {LOOKS.map((choice) => (
            <button
              key={choice.look}
              type="button"
              className="ve-phone-look"
              aria-pressed={look === choice.look}
              onClick={() => setLook(choice.look)}
            >
              {choice.label}
            </button>
          ))}
        </div>
        <div className="ve-phone-screen">
          {look === 'ios' ? <IphoneLook {...synced} /> : <AndroidLook {...synced} />}
        </div>
      </main>
    </div>
  );
}
