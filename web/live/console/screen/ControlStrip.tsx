import { Camera, PanelTop } from 'lucide-react';

import { useCaptureHiding } from '../../../shared/captureHidden';
import { formatClock } from '../formatClock';
import type { LiveSession } from '../useLiveSession';
import { autoAnswerOn } from './display';

function Meter({ label, level }: { label: string; level: number }) {
  const percent = Math.round(Math.max(0, Math.min(1, level)) * 100);
  return (
    <span className="ve-live-meter">
      <span className="ve-live-meter-label">{label}</span>
      <span
        className="ve-live-meter-bar"
        role="meter"
        aria-label={label}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
      >
        <span className="ve-live-meter-fill" style={{ width: `${percent}%` }} />
      </span>
    </span>
  );
}

function HiddenFromShare({ live }: { live: LiveSession }) {
  const hiding = useCaptureHiding();
  // Where the windows cannot be hidden, a switch reading "on" would mislead: say why instead.
  if (hiding.state === 'unavailable') return <span className="ve-live-hidden-note">{hiding.sentence}</span>;
  return (
    <label
      className="ve-live-switch"
      title="Velmo's windows do not show when you share your screen, record or take a screenshot"
    >
      <input
        type="checkbox"
        role="switch"
        checked={live.hiddenFromShare}
        onChange={(event) => void live.toggleHiddenFromShare(event.target.checked)}
      />
      Hidden from screen share
    </label>
  );
}

function MicrophoneRole({ live }: { live: LiveSession }) {
  return (
    <fieldset className="ve-live-role">
      <legend>Microphone is</legend>
      <label>
        <input
          type="radio"
          name="microphone-role"
          checked={live.microphoneRole === 'interviewer'}
          onChange={() => live.chooseMicrophoneRole('interviewer')}
        />
        the interviewer
      </label>
      <label>
        <input
          type="radio"
          name="microphone-role"
          checked={live.microphoneRole === 'user'}
          onChange={() => live.chooseMicrophoneRole('user')}
        />
        me
      </label>
    </fieldset>
  );
}

export function ControlStrip({ live, inlineTimer }: { live: LiveSession; inlineTimer: boolean }) {
  return (
    <div className="ve-live-strip">
      <div className="ve-live-strip-group">
        <label className="ve-live-switch" title="Answer each question as soon as it is heard">
          <input
            type="checkbox"
            role="switch"
            checked={autoAnswerOn(live.session)}
            disabled={live.ended}
            onChange={(event) => void live.toggleAutoAnswer(event.target.checked)}
          />
          Auto-Answer
        </label>
        {live.desktop ? <HiddenFromShare live={live} /> : <MicrophoneRole live={live} />}
        {inlineTimer && <span className="ve-live-timer-pill">{formatClock(live.elapsed)}</span>}
      </div>
      <div className="ve-live-strip-group">
        {live.desktop && live.listening && (
          <div role="group" aria-label="Sound levels" className="ve-live-meters">
            {live.hearingCall && <Meter label="Call" level={live.levels.system} />}
            <Meter label="Mic" level={live.levels.mic} />
          </div>
        )}
        <button
          type="button"
          className="ve-button ve-button-quiet"
          title="Velmo reads a coding problem from your screen"
          disabled={live.ended || live.screenshotBusy}
          onClick={() => void live.takeScreenshotQuestion()}
        >
          <Camera size={16} aria-hidden="true" />
          {live.screenshotBusy ? 'Reading screen…' : 'Screenshot'}
        </button>
        {live.desktop && (
          <button
            type="button"
            className={`ve-button ve-button-quiet${live.panelOpen ? ' ve-live-pressed' : ''}`}
            aria-pressed={live.panelOpen}
            title={
              live.panelOpen
                ? 'Close the floating panel'
                : 'Small window with the latest answer, always on top of the meeting'
            }
            onClick={() => void live.togglePanel()}
          >
            <PanelTop size={16} aria-hidden="true" />
            {live.panelOpen ? 'Close panel' : 'Floating panel'}
          </button>
        )}
      </div>
    </div>
  );
}
