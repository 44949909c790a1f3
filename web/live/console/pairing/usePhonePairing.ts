import QRCode from 'qrcode';
import { useCallback, useEffect, useRef, useState } from 'react';

import { pairingAddress } from '../../../service/phonePairing';
import { serviceRequest } from '../../../service/serviceRequest';
import { failureText } from '../sessionCalls';

/** How the assistant service listens, as it reports it. */
export interface NetworkState {
  lan: boolean;
  /** Its address on the network ("http://192.168.1.20:8765") while phones can reach it. */
  address: string | null;
  /** Whether the app started it and may restart it with the other setting. */
  switchable: boolean;
  /** Why phones cannot reach it although it was asked to listen on the network, if so. */
  problem: string;
}

export interface Pairing {
  address: string;
  /** The QR code of the address, as an SVG data address for an <img>. */
  picture: string;
}

export interface PhonePairing {
  network: NetworkState | null;
  pairing: Pairing | null;
  busy: string;
  error: string;
  switchLan: (on: boolean) => Promise<void>;
}

/** How often the dialog asks whether the restarted service is back, and for how long. */
export const RESTART_POLL_MS = 500;
const RESTART_POLLS = 60;
export const RESTART_TIMEOUT =
  "Velmo's assistant service did not come back after restarting. Close this and open it again in a moment; if it stays away, start Velmo again.";

function readNetwork(reply: unknown): NetworkState {
  const record = (reply ?? {}) as Partial<NetworkState>;
  return {
    lan: record.lan === true,
    address: typeof record.address === 'string' && record.address ? record.address : null,
    switchable: record.switchable === true,
    problem: typeof record.problem === 'string' ? record.problem : '',
  };
}

const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));

/**
 * What the pairing dialog shows while it is open: how the service listens and, when phones can
 * reach it, a fresh one-time address with its QR code, renewed whenever the code runs out.
 */
export function usePhonePairing(sessionId: string): PhonePairing {
  const [network, setNetwork] = useState<NetworkState | null>(null);
  const [pairing, setPairing] = useState<Pairing | null>(null);
  const [busy, setBusy] = useState('Preparing a code for your phone…');
  const [error, setError] = useState('');
  // Each round asks the service afresh: when the dialog opens, when a code runs out and after
  // the network switch.
  const [round, setRound] = useState(0);
  const open = useRef(true);

  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  useEffect(() => {
    let current = true;
    let renewal: ReturnType<typeof setTimeout> | undefined;
    const load = async () => {
      try {
        const state = readNetwork(await serviceRequest('/api/network'));
        if (!current) return;
        setNetwork(state);
        if (!state.lan || !state.address) {
          setPairing(null);
          return;
        }
        const issued = await serviceRequest<{ code?: string; expires_in?: number }>(
          `/api/sessions/${encodeURIComponent(sessionId)}/pairing`,
          { method: 'POST' },
        );
        const address = pairingAddress(state.address, sessionId, issued.code ?? '');
        const picture = await QRCode.toString(address, { type: 'svg', margin: 1, errorCorrectionLevel: 'M' });
        if (!current) return;
        // A renewed code replaces the old one in place: the picture never blanks out.
        setPairing({ address, picture: `data:image/svg+xml;charset=utf-8,${encodeURIComponent(picture)}` });
        setError('');
        const seconds =
          typeof issued.expires_in === 'number' && issued.expires_in > 0 ? issued.expires_in : 180;
        renewal = setTimeout(() => setRound((now) => now + 1), seconds * 1000);
      } catch (failure) {
        if (!current) return;
        setPairing(null);
        setError(failureText(failure));
      } finally {
        if (current) setBusy('');
      }
    };
    void load();
    return () => {
      current = false;
      clearTimeout(renewal);
    };
  }, [sessionId, round]);

  const switchLan = useCallback(async (on: boolean) => {
    setError('');
    setBusy(on ? 'Turning on access from your network…' : 'Turning off access from your network…');
    try {
      const reply = await serviceRequest<{ restarting?: boolean }>('/api/network', {
        method: 'POST',
        body: { lan: on },
      });
      if (reply?.restarting) {
        setBusy("Restarting Velmo's assistant service…");
        // The reply went out before the service stopped; it answers again once restarted.
        let back = false;
        for (let poll = 0; poll < RESTART_POLLS && open.current && !back; poll += 1) {
          await pause(RESTART_POLL_MS);
          try {
            back = readNetwork(await serviceRequest('/api/network')).lan === on;
          } catch {
            // Still restarting.
          }
        }
        if (!open.current) return;
        if (!back) {
          setError(RESTART_TIMEOUT);
          setBusy('');
          return;
        }
      }
      setRound((now) => now + 1);
    } catch (failure) {
      if (!open.current) return;
      setError(failureText(failure));
      setBusy('');
    }
  }, []);

  return { network, pairing, busy, error, switchLan };
}
