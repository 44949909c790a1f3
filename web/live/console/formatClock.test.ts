import { describe, expect, it } from 'vitest';

import { formatClock } from './formatClock';

describe('formatClock', () => {
  it.each([
    [0, '00:00'],
    [307, '05:07'],
    [5999, '99:59'],
    [6000, '100:00'],
    [61.9, '01:01'],
  ])('%d seconds read %s', (seconds, text) => {
    expect(formatClock(seconds)).toBe(text);
  });
});
