import { useCallback, useEffect, useRef, useState } from 'react';

import { invokeShell } from '../../../shell/bridge';
import type { EarlyTranscription, ListeningLevels, Speaker } from '../../audio/listeningPipeline';
import type { Listening, LivePlatform } from '../platform/livePlatform';
import { type AnswerMode, failureText, segmentsTelling, transcribe } from '../sessionCalls';
import { useOutbox } from './useOutbox';
import type { SessionDispatch } from './useSessionState';

const SILENT: ListeningLevels = { mic: 0, system: 0 };

interface ListeningInputs {
  id: string;
  platform: LivePlatform;
  /** The session's language, read when listening starts. */
  language: string;
  ended: boolean;
  /** When the service last answered a poll: what waits for the connection is tried again then. */
  reachedAt: number;
  dispatch: SessionDispatch;
  setNotice: (text: string) => void;
}

/**
 * Listening, and what it hears turned into transcript lines: each utterance transcribed, each
 * line posted, in order, through the outbox. The service saying the session is over ends listening.
 */
export function useListening({
  id,
  platform,
  language,
  ended,
  reachedAt,
  dispatch,
  setNotice,
}: ListeningInputs) {
  const [listening, setListening] = useState(false);
  const [callAudioAvailable, setCallAudioAvailable] = useState(false);
  const [hearingCall, setHearingCall] = useState(false);
  const [levels, setLevels] = useState<ListeningLevels>(SILENT);
  const [microphoneRole, setMicrophoneRole] = useState<Speaker>('interviewer');
  const period = useRef<Listening | null>(null);
  const roleNow = useRef<Speaker>('interviewer');

  // Whether the call can be heard, told once by the desktop app.
  useEffect(() => {
    if (!platform.desktop) return;
    let shown = true;
    invokeShell('audio_setup').then(
      (setup) => shown && setCallAudioAvailable(setup?.system_audio === true),
      () => {},
    );
    return () => {
      shown = false;
    };
  }, [platform]);

  const stopListening = useCallback(() => {
    const running = period.current;
    period.current = null;
    running?.stop();
    setListening(false);
    setLevels(SILENT);
  }, []);

  // Leaving the console ends listening; the utterance in progress is still transcribed. A window
  // that closes or reloads unmounts nothing, but it does hide its page: the captures must not
  // outlive the window that shows them.
  useEffect(() => {
    window.addEventListener('pagehide', stopListening);
    return () => {
      window.removeEventListener('pagehide', stopListening);
      stopListening();
    };
  }, [stopListening]);

  const { waiting, outboxOf } = useOutbox({ id, dispatch, setNotice, onLineRefusedAsOver: stopListening });

  useEffect(() => {
    if (reachedAt) outboxOf().retryNow();
  }, [reachedAt, outboxOf]);

  const postTranscriptLine = useCallback(
    async (speaker: string, text: string, answer: AnswerMode = 'auto') => {
      if (text.trim()) outboxOf().addLine(speaker, text, answer);
    },
    [outboxOf],
  );

  const transcribeUtterance = useCallback(
    (wav: Blob, speaker: Speaker, voice?: Blob, early?: EarlyTranscription) =>
      outboxOf().addAudio(wav, speaker, voice, early),
    [outboxOf],
  );

  // Best effort beside the outbox: a failure only means the utterance is transcribed once closed.
  const transcribeEarly = useCallback(
    (wav: Blob, speaker: Speaker, voice?: Blob) =>
      transcribe(id, wav, speaker, voice).then(segmentsTelling(setNotice)),
    [id, setNotice],
  );

  const startListening = async () => {
    setNotice('');
    const starting: Listening = platform.listen({
      language,
      callAudioAvailable,
      consume: (wav, speaker, voice, _timing, early) => transcribeUtterance(wav, speaker, voice, early),
      transcribeEarly,
      onHeard: (text) => void postTranscriptLine(roleNow.current, text, 'auto'),
      onLevels: setLevels,
      onNotice: setNotice,
      onHearingCall: setHearingCall,
      onEnded: (reason) => {
        if (period.current === starting) stopListening();
        setNotice(reason);
      },
    });
    period.current = starting;
    try {
      await starting.start();
      if (period.current === starting) setListening(true);
    } catch (failure) {
      if (period.current === starting) stopListening();
      else starting.stop();
      setNotice(failureText(failure));
    }
  };

  const toggleListening = () => {
    if (listening) stopListening();
    else if (!period.current && !ended) void startListening();
  };

  const chooseMicrophoneRole = (role: Speaker) => {
    roleNow.current = role;
    setMicrophoneRole(role);
  };

  return {
    listening,
    hearingCall,
    levels,
    microphoneRole,
    chooseMicrophoneRole,
    toggleListening,
    stopListening,
    postTranscriptLine,
    /** Lines waiting for the connection or the speech model. */
    waiting,
    /** Sends what waits now; resolves once nothing waits, or after `ms`. */
    lastWordsWithin: useCallback((ms: number) => outboxOf().sendWithin(ms), [outboxOf]),
    /** The session is closed: nothing waiting can be sent any more. */
    discardWaiting: useCallback(() => outboxOf().discard(), [outboxOf]),
  };
}
