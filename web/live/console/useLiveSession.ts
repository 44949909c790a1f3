import { useCallback, useEffect, useReducer, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { applyCaptureHidden, readCaptureHidden } from '../../shared/captureHidden';
import { invokeShell, isDesktopShell, listenShell } from '../../shell/bridge';
import {
  answerLine,
  type AnswerMode,
  closeSession,
  extendSession,
  failureText,
  fetchSession,
  isNotFound,
  isSessionOver,
  postLine,
  sendScreenshot,
  setAutoAnswer,
  type Speaker,
  takeScreenshot,
  transcribe,
} from './liveActions';
import { BrowserListening, DesktopListening, type Listening } from './liveListening';
import type { ListeningLevels } from '../audio/listeningPipeline';
import type { RecordId, TranscriptLine } from '../session/sessionRecords';
import { EMPTY_VIEW, sessionReducer } from './sessionState';

export const POLL_MS = 2000;
export const MEETINGS_MS = 5000;
export const END_CONFIRM_MS = 6000;
/** How long ending waits for the last words to be transcribed and posted before it closes anyway. */
export const LAST_WORDS_MS = 10_000;

export type ConsoleTab = 'answers' | 'conversation';

const SILENT: ListeningLevels = { mic: 0, system: 0 };

/** Waits for every one of `work` to settle, or for `ms`, whichever comes first. */
function settledWithin(work: Promise<unknown>[], ms: number): Promise<void> {
  if (work.length === 0) return Promise.resolve();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((done) => (timer = setTimeout(done, ms)));
  return Promise.race([Promise.allSettled(work).then(() => {}), limit]).finally(() => clearTimeout(timer));
}

/** Everything the live session console holds, and the operations its controls run. */
export function useLiveSession(id: string) {
  const navigate = useNavigate();
  const desktop = isDesktopShell();
  const [view, dispatch] = useReducer(sessionReducer, EMPTY_VIEW);
  const [loadError, setLoadError] = useState('');
  const [notice, setNotice] = useState('');
  const [typedQuestion, setTypedQuestion] = useState('');
  const [answeringLine, setAnsweringLine] = useState<RecordId | null>(null);
  const [screenshotBusy, setScreenshotBusy] = useState(false);
  const [hiddenFromShare, setHiddenFromShare] = useState(readCaptureHidden);
  const [activeTab, setActiveTab] = useState<ConsoleTab>('answers');
  const [listening, setListening] = useState(false);
  const [callAudioAvailable, setCallAudioAvailable] = useState(false);
  const [hearingCall, setHearingCall] = useState(false);
  const [levels, setLevels] = useState<ListeningLevels>(SILENT);
  const [openMeetings, setOpenMeetings] = useState<string[]>([]);
  const [microphoneRole, setMicrophoneRole] = useState<Speaker>('interviewer');
  const [panelOpen, setPanelOpen] = useState(false);
  const [confirmingEnd, setConfirmingEnd] = useState(false);
  const [ending, setEnding] = useState(false);
  const [extending, setExtending] = useState(false);
  const extendingNow = useRef(false);

  const period = useRef<Listening | null>(null);
  const roleNow = useRef<Speaker>('interviewer');
  const inFlight = useRef(new Set<Promise<void>>());

  // Uploads and posts still running; ending waits for them, since the service refuses lines once closed.
  const track = useCallback((work: Promise<void>) => {
    inFlight.current.add(work);
    void work.finally(() => inFlight.current.delete(work));
    return work;
  }, []);

  // Loading and the poll.
  useEffect(() => {
    let shown = true;
    const load = async () => {
      try {
        const reply = await fetchSession(id);
        if (shown) dispatch({ type: 'fetched', reply, now: Date.now() });
      } catch (failure) {
        if (!shown) return;
        if (isNotFound(failure)) navigate('/dashboard', { replace: true });
        else setLoadError(failureText(failure));
      }
    };
    void load();
    const timer = setInterval(load, POLL_MS);
    return () => {
      shown = false;
      clearInterval(timer);
    };
  }, [id, navigate]);

  // The clock.
  useEffect(() => {
    const timer = setInterval(() => dispatch({ type: 'ticked', now: Date.now() }), 1000);
    return () => clearInterval(timer);
  }, []);

  // What the desktop app tells once, then meeting apps every few seconds.
  useEffect(() => {
    if (!desktop) return;
    let shown = true;
    invokeShell('audio_setup').then(
      (setup) => shown && setCallAudioAvailable(setup?.system_audio === true),
      () => {},
    );
    invokeShell('is_panel_open').then(
      (open) => shown && setPanelOpen(open === true),
      () => {},
    );
    const detect = () =>
      invokeShell('detect_active_meetings').then(
        (names) => shown && setOpenMeetings(Array.isArray(names) ? names.map(String) : []),
        () => {},
      );
    void detect();
    const timer = setInterval(detect, MEETINGS_MS);
    const offOpened = listenShell('panel-opened', () => setPanelOpen(true));
    const offClosed = listenShell('panel-closed', () => setPanelOpen(false));
    return () => {
      shown = false;
      clearInterval(timer);
      offOpened();
      offClosed();
    };
  }, [desktop]);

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
    [id, stopListening, track],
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
    [id, postTranscriptLine, track],
  );

  const startListening = async () => {
    setNotice('');
    const language = view.session?.language || 'en';
    const starting: Listening = desktop
      ? new DesktopListening({
          callAudioAvailable,
          consume: (wav, speaker, voice) => void transcribeUtterance(wav, speaker, voice),
          onLevels: setLevels,
          onNotice: setNotice,
          onHearingCall: setHearingCall,
        })
      : new BrowserListening({
          language,
          onHeard: (text) => void postTranscriptLine(roleNow.current, text, 'auto'),
          onNotice: setNotice,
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
    else if (!period.current && !view.ended) void startListening();
  };

  // Stable, so rows of the transcript need not redraw with every tick of the clock.
  const requestAnswer = useCallback(
    async (line: TranscriptLine) => {
      setAnsweringLine(line.id);
      try {
        const reply = await answerLine(id, line.id);
        dispatch({ type: 'answer-arrived', answer: reply.answer });
        if (reply.error) setNotice(reply.error);
      } catch (failure) {
        setNotice(failureText(failure));
      } finally {
        setAnsweringLine(null);
      }
    },
    [id],
  );

  const submitTypedQuestion = () => {
    if (!typedQuestion.trim()) return;
    void postTranscriptLine('interviewer', typedQuestion, 'now');
    setTypedQuestion('');
    // In a narrow window the answer would land on the other tab, out of sight.
    setActiveTab('answers');
  };

  const toggleAutoAnswer = async (on: boolean) => {
    dispatch({ type: 'auto-answer-set', on });
    try {
      dispatch({ type: 'session-replaced', session: await setAutoAnswer(id, on) });
    } catch (failure) {
      setNotice(failureText(failure));
    }
  };

  const takeScreenshotQuestion = async () => {
    setScreenshotBusy(true);
    setNotice('');
    try {
      const png = await takeScreenshot();
      const reply = await sendScreenshot(id, png);
      dispatch({ type: 'screenshot-answered', answer: reply.answer });
    } catch (failure) {
      setNotice(failureText(failure));
    } finally {
      setScreenshotBusy(false);
    }
  };

  const extend = async () => {
    // Both clicks of a double-click arrive before a render could disable the button.
    if (extendingNow.current) return;
    extendingNow.current = true;
    setExtending(true);
    try {
      dispatch({ type: 'extended', session: await extendSession(id), now: Date.now() });
      setNotice('');
    } catch (failure) {
      setNotice(failureText(failure));
    } finally {
      extendingNow.current = false;
      setExtending(false);
    }
  };

  const armEnd = () => setConfirmingEnd(true);
  const keepGoing = () => setConfirmingEnd(false);

  const confirmEnd = async () => {
    if (ending) return;
    setEnding(true);
    setConfirmingEnd(false);
    // Stopping flushes the utterance in progress; its words belong in the transcript and summary.
    stopListening();
    if (desktop) invokeShell('close_panel').catch(() => {});
    await settledWithin([...inFlight.current], LAST_WORDS_MS);
    try {
      await closeSession(id);
      navigate('/dashboard');
    } catch (failure) {
      setEnding(false);
      setNotice(failureText(failure));
    }
  };

  const togglePanel = async () => {
    try {
      if (panelOpen) {
        await invokeShell('close_panel');
        setPanelOpen(false);
      } else {
        await invokeShell('open_panel', { sessionId: id });
        setPanelOpen(true);
      }
    } catch (failure) {
      setNotice(failureText(failure));
    }
  };

  const toggleHiddenFromShare = async (on: boolean) => {
    const before = hiddenFromShare;
    setHiddenFromShare(on);
    try {
      await applyCaptureHidden(on);
    } catch (failure) {
      setHiddenFromShare(before);
      setNotice(failureText(failure));
    }
  };

  const chooseMicrophoneRole = (role: Speaker) => {
    roleNow.current = role;
    setMicrophoneRole(role);
  };

  return {
    desktop,
    ...view,
    loadError,
    notice,
    typedQuestion,
    answeringLine,
    screenshotBusy,
    hiddenFromShare,
    activeTab,
    listening,
    callAudioAvailable,
    hearingCall,
    levels,
    openMeetings,
    microphoneRole,
    panelOpen,
    confirmingEnd,
    ending,
    extending,
    setTypedQuestion,
    setActiveTab,
    closeNotice: () => setNotice(''),
    toggleListening,
    requestAnswer,
    submitTypedQuestion,
    toggleAutoAnswer,
    takeScreenshotQuestion,
    extend,
    armEnd,
    keepGoing,
    confirmEnd,
    togglePanel,
    toggleHiddenFromShare,
    chooseMicrophoneRole,
  };
}

export type LiveSession = ReturnType<typeof useLiveSession>;
