import { beforeEach, describe, expect, it } from 'vitest';

import { VOICE_SAMPLE_KEY } from '../../shared/audio/voiceSample';
import { initialSoundCheckState, soundCheckReducer } from './soundCheckState';

describe('the sound check state', () => {
  beforeEach(() => localStorage.clear());

  it('does not show the last check\'s "saved your voice" while a new check runs', () => {
    const finished = soundCheckReducer(
      { ...initialSoundCheckState(), running: true },
      {
        type: 'finished',
        outcome: {
          heard: {},
          note: '',
          voiceStatus: 'new',
          measured: { desktop: true, callHeard: true, marks: [], sentence: null, languages: null },
        },
      },
    );
    expect(finished.voiceStatus).toBe('new');
    localStorage.setItem(VOICE_SAMPLE_KEY, 'UklGRg==');
    expect(soundCheckReducer(finished, { type: 'started' }).voiceStatus).toBe('saved');
    localStorage.clear();
    expect(soundCheckReducer(finished, { type: 'started' }).voiceStatus).toBe('');
  });
});
