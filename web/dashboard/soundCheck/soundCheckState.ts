import { hasVoiceSample } from '../../shared/audio/voiceSample';
import type { CheckOutcome, HeardTexts, Levels, Measured, VoiceStatus } from './soundCheckTypes';

export interface SoundCheckState {
  running: boolean;
  levels: Levels;
  heard: HeardTexts;
  /** The service's sentences on recordings it wrote no words of, by source. */
  details: HeardTexts;
  error: string;
  countdown: number;
  voiceStatus: VoiceStatus;
  /** What the last finished check measured, for the ready check; null before one. */
  measured: Measured | null;
  /** Counts finished checks, so the ready check starts afresh after each. */
  checks: number;
}

export type SoundCheckAction =
  | { type: 'started' }
  | { type: 'levelsShown'; levels: Partial<Levels> }
  | { type: 'countedDown'; seconds: number }
  | { type: 'finished'; outcome: CheckOutcome }
  | { type: 'failed'; error: string }
  | { type: 'ended' };

const SILENT: Levels = { mic: 0, system: 0 };

export function initialSoundCheckState(): SoundCheckState {
  return {
    running: false,
    levels: SILENT,
    heard: {},
    details: {},
    error: '',
    countdown: 0,
    voiceStatus: hasVoiceSample() ? 'saved' : '',
    measured: null,
    checks: 0,
  };
}

export function soundCheckReducer(state: SoundCheckState, action: SoundCheckAction): SoundCheckState {
  switch (action.type) {
    case 'started':
      // "Velmo saved your voice" belonged to the check before; a new check starts from what is kept.
      return {
        ...state,
        running: true,
        error: '',
        heard: {},
        details: {},
        measured: null,
        voiceStatus: hasVoiceSample() ? 'saved' : '',
      };
    case 'levelsShown':
      return { ...state, levels: { ...state.levels, ...action.levels } };
    case 'countedDown':
      return { ...state, countdown: action.seconds };
    case 'finished': {
      const { heard, details = {}, note, voiceStatus, measured } = action.outcome;
      return {
        ...state,
        heard,
        details,
        error: note,
        voiceStatus: voiceStatus ?? state.voiceStatus,
        measured,
        checks: state.checks + 1,
      };
    }
    case 'failed':
      return { ...state, error: action.error };
    case 'ended':
      return { ...state, running: false, levels: SILENT, countdown: 0 };
  }
}
