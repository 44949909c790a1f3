import { Smartphone, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import { usePhonePairing } from './usePhonePairing';
import './pairing.css';

export const LAN_EXPOSES =
  "While this is on, every device on your network can open Velmo's web app and its sign-in page at this computer's network address, over unencrypted HTTP. Your interviews and documents still need your sign-in, and only someone at this computer can turn it off.";
export const LAN_OFF = 'Phones cannot reach Velmo yet: its assistant service listens on this computer only.';
export const LAN_HOW =
  'This assistant service was not started by the Velmo app, so the app cannot change how it listens. To let your phone in, stop velmo-assistant and start it again with --lan.';

export interface PairPhoneDialogProps {
  sessionId: string;
  onClose: () => void;
}

/** A QR code that a phone on the same network scans to follow this interview. */
export function PairPhoneDialog({ sessionId, onClose }: PairPhoneDialogProps) {
  const { network, pairing, busy, error, switchLan } = usePhonePairing(sessionId);
  const closeButton = useRef<HTMLButtonElement>(null);
  // The switch shows the setting asked for until the service has taken it or refused it.
  const [wanted, setWanted] = useState<boolean | null>(null);

  useEffect(() => {
    closeButton.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose]);

  return (
    <div className="ve-pair-overlay" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <section className="ve-pair" role="dialog" aria-modal="true" aria-labelledby="ve-pair-title">
        <header className="ve-pair-head">
          <h2 id="ve-pair-title">
            <Smartphone size={18} aria-hidden /> Follow this interview on your phone
          </h2>
          <button
            ref={closeButton}
            type="button"
            className="ve-pair-close"
            aria-label="Close"
            onClick={onClose}
          >
            <X size={18} aria-hidden />
          </button>
        </header>

        {pairing && (
          <div className="ve-pair-code">
            <img src={pairing.picture} alt="QR code of the address for your phone" width={220} height={220} />
            <p>Scan it with your phone&apos;s camera, or type this address into its browser:</p>
            <p className="ve-pair-address">
              <code>{pairing.address}</code>
            </p>
            <p className="ve-pair-note">
              Your phone must be on the same network as this computer. The code works once and for three
              minutes; a new one appears here when it runs out.
            </p>
          </div>
        )}

        {network && !network.lan && <p className="ve-pair-off">{LAN_OFF}</p>}
        {network?.problem && <p className="ve-pair-error">{network.problem}</p>}
        {busy && <p role="status">{busy}</p>}
        {error && (
          <p role="alert" className="ve-pair-error">
            {error}
          </p>
        )}

        {network &&
          (network.switchable ? (
            <label className="ve-pair-switch">
              <input
                type="checkbox"
                role="switch"
                checked={wanted ?? network.lan}
                disabled={Boolean(busy)}
                onChange={(event) => {
                  const on = event.target.checked;
                  setWanted(on);
                  void switchLan(on).finally(() => setWanted(null));
                }}
              />
              Let phones on this network reach Velmo
            </label>
          ) : (
            !network.lan && <p>{LAN_HOW}</p>
          ))}
        <p className="ve-pair-note">{LAN_EXPOSES}</p>
      </section>
    </div>
  );
}
