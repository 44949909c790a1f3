import { Camera, PanelTop } from 'lucide-react';

import { useCaptureHiding } from '../../../shared/captureHidden';
import type { Speaker } from '../../audio/listeningPipeline';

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

function HiddenFromShare({ on, onChange }: Toggle) {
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
        checked={on}
        onChange={(event) => void onChange(event.target.checked)}
      />
      Hidden from screen share
    </label>
  );
}

function MicrophoneRole({ role, onChoose }: { role: Speaker; onChoose: (role: Speaker) => void }) {
  return (
    <fieldset className="ve-live-role">
      <legend>Microphone is</legend>
      <label>
        <input
          type="radio"
          name="microphone-role"
          checked={role === 'interviewer'}
          onChange={() => onChoose('interviewer')}
        />
        the interviewer
      </label>
      <label>
        <input
          type="radio"
          name="microphone-role"
          checked={role === 'user'}
          onChange={() => onChoose('user')}
        />
        me
      </label>
    </fieldset>
  );
}

interface Toggle {
  on: boolean;
  onChange: (on: boolean) => unknown;
}

export interface ControlStripProps {
  autoAnswer: Toggle & { disabled: boolean };
  /** The desktop app's switch; in a browser the microphone's role is chosen instead. */
  hiddenFromShare: Toggle | null;
  microphoneRole: { role: Speaker; onChoose: (role: Speaker) => void } | null;
  /** The clock in the strip, for windows too narrow for the top bar's. */
  inlineClock: string | null;
  /** Latest levels while the desktop app listens; the call's only while it is heard. */
  meters: { call: number | null; mic: number } | null;
  screenshot: { busy: boolean; disabled: boolean; onTake: () => void };
  /** The floating panel's button, inside the desktop app. */
  panel: { open: boolean; onToggle: () => void } | null;
}

export function ControlStrip({
  autoAnswer,
  hiddenFromShare,
  microphoneRole,
  inlineClock,
  meters,
  screenshot,
  panel,
}: ControlStripProps) {
  return (
    <div className="ve-live-strip">
      <div className="ve-live-strip-group">
        <label className="ve-live-switch" title="Answer each question as soon as it is heard">
          <input
            type="checkbox"
            role="switch"
            checked={autoAnswer.on}
            disabled={autoAnswer.disabled}
            onChange={(event) => void autoAnswer.onChange(event.target.checked)}
          />
          Auto-Answer
        </label>
        {hiddenFromShare && <HiddenFromShare {...hiddenFromShare} />}
        {microphoneRole && <MicrophoneRole {...microphoneRole} />}
        {inlineClock !== null && <span className="ve-live-timer-pill">{inlineClock}</span>}
      </div>
      <div className="ve-live-strip-group">
        {meters && (
          <div role="group" aria-label="Sound levels" className="ve-live-meters">
            {meters.call !== null && <Meter label="Call" level={meters.call} />}
            <Meter label="Mic" level={meters.mic} />
          </div>
        )}
        <button
          type="button"
          className="ve-button ve-button-quiet"
          title="Velmo reads a coding problem from your screen"
          disabled={screenshot.disabled}
          onClick={screenshot.onTake}
        >
          <Camera size={16} aria-hidden="true" />
          {screenshot.busy ? 'Reading screen…' : 'Screenshot'}
        </button>
        {panel && (
          <button
            type="button"
            className={`ve-button ve-button-quiet${panel.open ? ' ve-live-pressed' : ''}`}
            aria-pressed={panel.open}
            title={
              panel.open
                ? 'Close the floating panel'
                : 'Small window with the latest answer, always on top of the meeting'
            }
            onClick={panel.onToggle}
          >
            <PanelTop size={16} aria-hidden="true" />
            {panel.open ? 'Close panel' : 'Floating panel'}
          </button>
        )}
      </div>
    </div>
  );
}
