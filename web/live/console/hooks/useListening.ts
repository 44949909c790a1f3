import { useCallback, useEffect, useRef, useState } from 'react';

import { invokeShell } from '../../../shell/bridge';
import type { ListeningLevels, Speaker } from '../../audio/listeningPipeline';
import type { Listening, LivePlatform } from '../platform/livePlatform';
import { type AnswerMode, failureText, isSessionOver, postLine, transcribe } from '../sessionCalls';
import type { SessionDispatch } from './useSessionState';
import { useInFlight } from './useInFlight';

const SILENT: ListeningLevels = { mic: 0, system: 0 };

interface ListeningInputs {
  id: string;
  platform: LivePlatform;
  /** The session's language, read when listening starts. */
  language: string;
  ended: boolean;
  dispatch: SessionDispatch;
  setNotice: (text: string) => void;
}

/**
 * Listening, and what it hears turned into transcript lines: each utterance transcribed, each
 * line posted. A post refused because the session is over ends listening.
 */
export function useListening({ id, platform, language, ended, dispatch, setNotice }: ListeningInputs) {
  const [listening, setListening] = useState(false);
  const [callAudioAvailable, setCallAudioAvailable] = useState(false);
  const [hearingCall, setHearingCall] = useState(false);
  const [levels, setLevels] = useState<ListeningLevels>(SILENT);
  const [microphoneRole, setMicrophoneRole] = useState<Speaker>('interviewer');
  const period = useRef<Listening | null>(null);
  const roleNow = useRef<Speaker>('interviewer');
  const { track, settledWithin } = useInFlight();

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

  const postTranscriptLine = useCallback(
    (speaker: string, text: string, answer: AnswerMode = 'auto') =>
      track(
        (async () => {
          if (!text.trim()) return;
          try {
            const reply = await postLine(id, speaker, text, answer);
            dispatch({ type: 'line-posted', line: reply.transcript, answer: reply.answer });
            if (reply.error) setNotice(reply.error);
          } catch (failure) {
            if (isSessionOver(failure)) {
              dispatch({ type: 'refused-as-over' });
              stopListening();
            }
            setNotice(failureText(failure));
          }
        })(),
      ),
    [id, dispatch, setNotice, stopListening, track],
  );

  const transcribeUtterance = useCallback(
    (wav: Blob, speaker: Speaker, voice?: Blob) =>
      track(
        (async () => {
          try {
            const segments = await transcribe(id, wav, speaker, voice);
            for (const segment of segments) {
              const text = segment.text.trim();
              if (text) await postTranscriptLine(segment.speaker || speaker, text, 'auto');
            }
          } catch (failure) {
            if (isSessionOver(failure)) dispatch({ type: 'refused-as-over' });
            setNotice(failureText(failure));
          }
        })(),
      ),
    [id, dispatch, setNotice, postTranscriptLine, track],
  );

  const startListening = async () => {
    setNotice('');
    const starting: Listening = platform.listen({
      language,
      callAudioAvailable,
      consume: (wav, speaker, voice) => void transcribeUtterance(wav, speaker, voice),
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
    /** Resolves once the uploads and posts running now are done, or after `ms`. */
    lastWordsWithin: settledWithin,
  };
}
