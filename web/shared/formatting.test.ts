import { describe, expect, it } from 'vitest';

import { formatShortDate } from './formatShortDate';
import { INTERVIEW_LANGUAGES, languageName } from './languages';

describe('languageName', () => {
  it.each([
    ['de', 'Deutsch'],
    ['sw', 'Kiswahili'],
    ['xx', 'XX'],
    ['', ''],
    [undefined, ''],
  ])('names %j as %j', (code, name) => {
    expect(languageName(code)).toBe(name);
  });

  it('offers 44 languages, each code once, English first', () => {
    const codes = INTERVIEW_LANGUAGES.map((language) => language.code);
    expect(codes).toHaveLength(44);
    expect(new Set(codes).size).toBe(44);
    expect(codes[0]).toBe('en');
  });
});

describe('formatShortDate', () => {
  it.each([
    ['2025-03-03T10:00:00Z', 'en-GB', '3 Mar 2025'],
    ['2025-03-03T10:00:00Z', 'en-US', 'Mar 3, 2025'],
    [null, 'en-GB', ''],
    ['', 'en-GB', ''],
    ['not a date', 'en-GB', ''],
  ])('writes %j in %s as %j', (stamp, locale, text) => {
    expect(formatShortDate(stamp, locale)).toBe(text);
  });
});
