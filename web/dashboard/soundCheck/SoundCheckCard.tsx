import './soundCheck.css';

import { useEffect, useReducer, useRef } from 'react';

import { useSpeechModel } from '../../service/speechModel';
import { SpeechModelNote } from '../../shared/speechModel/SpeechModelNote';

import { LevelMeterRow } from './LevelMeterRow';
import { ReadyCheck } from './ReadyCheck';
import { soundCheckErrorText } from './soundCheckErrorText';
import { soundCheckPlatform } from './soundCheckPlatform';
import { initialSoundCheckState, soundCheckReducer } from './soundCheckState';
import {
  CALL_LABEL,
  MIC_LABEL,
  MODEL_MEANWHILE,
  SUBTITLE_END,
  SUBTITLE_MIC_ONLY,
  SUBTITLE_WITH_CALL,
  VOICE_LINES,
} from './soundCheckTexts';

export interface SoundCheckCardProps {
  /** The interview language chosen in the set-up form. */
  language: string;
  /** Whether the call's sound can be captured (the shell's audio set-up). */
  systemAudio: boolean;
}

/**
 * The ten-second check before an interview: proves the microphone and, in the desktop app, the
 * call's sound, records the user's voice sample, then shows the ready check.
 */
export function SoundCheckCard({ language, systemAudio }: SoundCheckCardProps) {
  const check = soundCheckPlatform();
  const withCall = check.desktop && systemAudio;
  const [state, dispatch] = useReducer(soundCheckReducer, undefined, initialSoundCheckState);
  const cleanUp = useRef<(() => void) | null>(null);
  const leaving = useRef<AbortController | null>(null);
  // The check's recordings are written down by the service's speech model, here and in a browser.
  const speechModel = useSpeechModel();

  useEffect(
    () => () => {
      // Leaving the screen mid-check stops the captures and drops the listener.
      leaving.current?.abort();
      cleanUp.current?.();
      cleanUp.current = null;
    },
    [],
  );

  async function run() {
    const controller = new AbortController();
    leaving.current = controller;
    dispatch({ type: 'started' });
    try {
      const outcome = await check.run(
        { language, systemAudio },
        {
          showLevels: (levels) => dispatch({ type: 'levelsShown', levels }),
          showCountdown: (seconds) => dispatch({ type: 'countedDown', seconds }),
          setCleanUp: (operation) => {
            cleanUp.current = operation;
          },
          signal: controller.signal,
        },
      );
      if (!controller.signal.aborted) dispatch({ type: 'finished', outcome });
    } catch (failure) {
      if (!controller.signal.aborted) dispatch({ type: 'failed', error: soundCheckErrorText(failure) });
    } finally {
      cleanUp.current?.();
      cleanUp.current = null;
      if (!controller.signal.aborted) dispatch({ type: 'ended' });
    }
  }

  const label = !state.running ? 'Test' : state.countdown > 0 ? `Listening… ${state.countdown}` : 'Checking…';
  const voiceLine = check.desktop && state.voiceStatus ? VOICE_LINES[state.voiceStatus] : '';
  return (
    <section className="ve-card ve-sound-check" aria-labelledby="ve-sound-check-title">
      <div className="ve-sound-check-head">
        <div>
          <h2 id="ve-sound-check-title">Sound check</h2>
          <p className="ve-sound-muted">
            {withCall ? SUBTITLE_WITH_CALL : SUBTITLE_MIC_ONLY}
            {SUBTITLE_END}
          </p>
        </div>
        <button
          type="button"
          className="ve-button ve-sound-check-button"
          disabled={state.running}
          onClick={run}
        >
          {label}
        </button>
      </div>
      <SpeechModelNote model={speechModel} meanwhile={MODEL_MEANWHILE} />
      <LevelMeterRow
        label={MIC_LABEL}
        level={state.levels.mic}
        heard={state.heard.mic}
        detail={state.details.mic}
      />
      {withCall && (
        <LevelMeterRow
          label={CALL_LABEL}
          level={state.levels.system}
          heard={state.heard.system}
          detail={state.details.system}
        />
      )}
      {voiceLine && (
        <p className={state.voiceStatus === 'short' ? 've-sound-voice ve-sound-warn' : 've-sound-voice'}>
          {voiceLine}
        </p>
      )}
      {state.error && (
        <div role="alert" className="ve-alert">
          {state.error}
        </div>
      )}
      {state.measured && !state.running && (
        <ReadyCheck
          key={state.checks}
          measured={state.measured}
          heard={state.heard}
          language={language}
          check={check}
        />
      )}
    </section>
  );
}
