import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { platform } from '../../../shared/platform';
import { closeSession, extendSession, failureText } from '../sessionCalls';
import type { SessionDispatch } from './useSessionState';

export const END_CONFIRM_MS = 6000;
/** How long ending waits for the last words and what waits for the connection before it closes anyway. */
export const LAST_WORDS_MS = 10_000;

interface EndInputs {
  id: string;
  dispatch: SessionDispatch;
  setNotice: (text: string) => void;
  stopListening: () => void;
  lastWordsWithin: (ms: number) => Promise<void>;
  /** Told once the session is closed: lines still waiting can no longer be taken. */
  discardWaiting: () => void;
  closePanel: () => void;
}

/** Extending the session's time, and ending it: End arms a confirmation that disarms itself. */
export function useEndAndExtend({
  id,
  dispatch,
  setNotice,
  stopListening,
  lastWordsWithin,
  discardWaiting,
  closePanel,
}: EndInputs) {
  const navigate = useNavigate();
  const [confirmingEnd, setConfirmingEnd] = useState(false);
  const [ending, setEnding] = useState(false);
  const [extending, setExtending] = useState(false);
  const extendingNow = useRef(false);

  // The End confirmation disarms itself, and on Escape.
  useEffect(() => {
    if (!confirmingEnd) return;
    const timer = setTimeout(() => setConfirmingEnd(false), END_CONFIRM_MS);
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setConfirmingEnd(false);
    };
    document.addEventListener('keydown', onKey);
    return () => {
      clearTimeout(timer);
      document.removeEventListener('keydown', onKey);
    };
  }, [confirmingEnd]);

  const extend = async () => {
    // Both clicks of a double-click arrive before a render could disable the button.
    if (extendingNow.current) return;
    extendingNow.current = true;
    setExtending(true);
    try {
      dispatch({ type: 'extended', session: await extendSession(id, platform().client), now: Date.now() });
      setNotice('');
    } catch (failure) {
      setNotice(failureText(failure));
    } finally {
      extendingNow.current = false;
      setExtending(false);
    }
  };

  const confirmEnd = async () => {
    if (ending) return;
    setEnding(true);
    setConfirmingEnd(false);
    // Stopping flushes the utterance in progress; its words belong in the transcript and summary.
    stopListening();
    closePanel();
    await lastWordsWithin(LAST_WORDS_MS);
    try {
      await closeSession(id);
      discardWaiting();
      navigate('/dashboard');
    } catch (failure) {
      setEnding(false);
      setNotice(failureText(failure));
    }
  };

  return {
    confirmingEnd,
    ending,
    extending,
    armEnd: () => setConfirmingEnd(true),
    keepGoing: () => setConfirmingEnd(false),
    confirmEnd,
    extend,
  };
}
