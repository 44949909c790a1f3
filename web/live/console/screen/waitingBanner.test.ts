import { describe, expect, it } from 'vitest';

import type { SpeechModel } from '../../../service/speechModel';
import { waitingBanner } from './display';

const model = (state: SpeechModel['state'], sentence: string): SpeechModel => ({
  state,
  percent: 45,
  sentence,
  heard: ['en'],
  supported: ['en'],
});

describe('the waiting line', () => {
  it.each([
    [
      2,
      null,
      '2 lines waiting for the connection. Velmo sends them, in order, as soon as it reaches the service again.',
    ],
    [1, null, '1 line waiting for the connection. Velmo sends it as soon as it reaches the service again.'],
    [
      1,
      model('downloading', 'Downloading the speech model: 45 %'),
      '1 line waits for the speech model (Downloading the speech model: 45 %). Velmo writes it down once it is there.',
    ],
    [
      2,
      model('downloading', ''),
      '2 lines wait for the speech model (Downloading the speech model: 45 %). Velmo writes them down once it is there.',
    ],
    [
      3,
      model(
        'failed',
        'The speech model could not be downloaded: the disk is full. Free some space, then restart Velmo.',
      ),
      '3 lines wait for the speech model. The speech model could not be downloaded: the disk is full. Free some space, then restart Velmo.',
    ],
  ])('for %i waiting on %o', (count, waitingFor, text) => {
    expect(waitingBanner(count, waitingFor)).toBe(text);
  });

  it('says that a busy service is catching up, not that the connection is lost', () => {
    expect(waitingBanner(2, null, true)).toBe(
      '2 lines wait while Velmo catches up with earlier recordings. Velmo sends them, in order, in a few seconds.',
    );
    expect(waitingBanner(1, null, true)).toBe(
      '1 line waits while Velmo catches up with earlier recordings. Velmo sends it in a few seconds.',
    );
  });
});
