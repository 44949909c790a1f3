import { HEARING_LEVEL } from './soundCheckConstants';
import { NO_WORDS } from './soundCheckTexts';

export interface LevelMeterRowProps {
  label: string;
  /** 0 to 1. */
  level: number;
  /** What the service heard; absent until a check has heard this source. */
  heard?: string;
  /** The service's sentence when it wrote no words, said in place of "No words heard". */
  detail?: string;
}

/** One source's meter: its label, whether it hears sound, the level bar, and what Velmo heard. */
export function LevelMeterRow({ label, level, heard, detail }: LevelMeterRowProps) {
  const percent = Math.round(Math.max(0, Math.min(1, level)) * 100);
  return (
    <div className="ve-sound-meter" role="group" aria-label={label}>
      <div className="ve-sound-meter-head">
        <span>{label}</span>
        <span className="ve-sound-meter-state">{level > HEARING_LEVEL ? 'Hearing sound' : 'Quiet'}</span>
      </div>
      <div
        className="ve-sound-meter-bar"
        role="meter"
        aria-label={label}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent}
      >
        <div className="ve-sound-meter-fill" style={{ width: `${percent}%` }} />
      </div>
      {heard !== undefined &&
        (heard ? (
          <p className="ve-sound-heard">Velmo heard: “{heard}”</p>
        ) : (
          <p className="ve-sound-heard ve-sound-muted">{detail || NO_WORDS}</p>
        ))}
    </div>
  );
}
