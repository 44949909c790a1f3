import { describe, expect, it } from 'vitest';

import type { AnswerRecord, TranscriptLine } from '../session/sessionRecords';
import { EMPTY_VIEW, mergeSessionState, sessionReducer, type SessionView } from './sessionState';

const START = Date.parse('2026-03-02T10:00:00Z');
const at = (seconds: number) => new Date(START + seconds * 1000).toISOString();
const line = (id: number, seconds: number, message = `line ${id}`): TranscriptLine => ({
  id,
  speaker: 'interviewer',
  message,
  created_at: at(seconds),
});
const answer = (id: number, seconds: number): AnswerRecord => ({
  id,
  question: `q${id}`,
  answer: `a${id}`,
  created_at: at(seconds),
});
const session = (fields: Record<string, unknown> = {}) => ({
  id: '7',
  title: 'Backend interview',
  created_at: at(0),
  closed_at: null,
  is_open: true,
  expired: false,
  max_minutes: 60,
  ...fields,
});

describe('merging a fetch of the session', () => {
  it('merges lines by id, takes the reply fields over and keeps them oldest first', () => {
    const held: SessionView = { ...EMPTY_VIEW, lines: [line(1, 10), line(3, 30)] };
    const merged = mergeSessionState(held, {
      session: session(),
      transcripts: [{ ...line(3, 30), is_question: true }, line(2, 20), line(1, 10, 'line one, corrected')],
    });
    expect(merged.lines.map((l) => [l.id, l.message, l.is_question ?? false])).toEqual([
      [1, 'line one, corrected', false],
      [2, 'line 2', false],
      [3, 'line 3', true],
    ]);
  });

  it('keeps the held list and line objects when a poll brings them again as they were', () => {
    const held: SessionView = { ...EMPTY_VIEW, lines: [line(1, 10), line(2, 20)] };
    const again = mergeSessionState(held, { session: session(), transcripts: [line(2, 20), line(1, 10)] });
    expect(again.lines).toBe(held.lines);

    const corrected = mergeSessionState(held, {
      session: session(),
      transcripts: [line(1, 10), { ...line(2, 20), is_question: true }],
    });
    expect(corrected.lines[0]).toBe(held.lines[0]);
    expect(corrected.lines[1]).toEqual({ ...line(2, 20), is_question: true });
  });

  it('puts new answers in front sorted newest first, and leaves the held order alone otherwise', () => {
    // Answer 9 came from a reply and went first although it is older than 8.
    const held: SessionView = { ...EMPTY_VIEW, answers: [answer(9, 10), answer(8, 50)] };
    const unchanged = mergeSessionState(held, {
      session: session(),
      answers: [answer(8, 50), answer(9, 10)],
    });
    expect(unchanged.answers).toBe(held.answers);

    const grown = mergeSessionState(held, {
      session: session(),
      answers: [answer(8, 50), answer(9, 10), answer(10, 30), answer(11, 70)],
    });
    expect(grown.answers.map((a) => a.id)).toEqual([11, 8, 10, 9]);
  });

  it.each([
    ['open', {}, false],
    ['closed', { closed_at: at(100), is_open: false }, true],
    ['expired', { expired: true, is_open: false }, true],
  ])('takes ended from the record of an %s session', (_, fields, ended) => {
    const before: SessionView = { ...EMPTY_VIEW, ended: !ended };
    expect(mergeSessionState(before, { session: session(fields) }).ended).toBe(ended);
  });
});

describe('the clock', () => {
  const fetched = (fields: Record<string, unknown>, nowSeconds: number) =>
    sessionReducer(EMPTY_VIEW, {
      type: 'fetched',
      reply: { session: session(fields) },
      now: START + nowSeconds * 1000,
    });

  it.each([null, 0, undefined])('gives a session with max_minutes %s sixty minutes', (minutes) => {
    const view = fetched({ max_minutes: minutes }, 3599.9);
    expect(view).toMatchObject({ elapsed: 3599, ended: false });
    const later = sessionReducer(view, { type: 'ticked', now: START + 3600_000 });
    expect(later).toMatchObject({ elapsed: 3600, ended: true });
  });

  it('never shows more than the limit, and a closed session stops at its close', () => {
    expect(fetched({ max_minutes: 30 }, 5000).elapsed).toBe(1800);
    expect(fetched({ closed_at: at(125), is_open: false }, 9000).elapsed).toBe(125);
  });

  it('ends an open session at the limit before the service says so, until an extension', () => {
    const ended = fetched({ max_minutes: 1 }, 61);
    expect(ended.ended).toBe(true);
    const extended = sessionReducer(ended, {
      type: 'extended',
      session: session({ max_minutes: 61 }),
      now: START + 61_000,
    });
    expect(extended).toMatchObject({ ended: false, elapsed: 61 });
  });
});

describe('lines and answers from replies', () => {
  it('adds a posted line at the end and its answer first, once each', () => {
    const held: SessionView = { ...EMPTY_VIEW, lines: [line(1, 10)], answers: [answer(5, 90)] };
    const once = sessionReducer(held, { type: 'line-posted', line: line(2, 5), answer: answer(6, 5) });
    const twice = sessionReducer(once, { type: 'line-posted', line: line(2, 5), answer: answer(6, 5) });
    expect(twice.lines.map((l) => l.id)).toEqual([1, 2]);
    expect(twice.answers.map((a) => a.id)).toEqual([6, 5]);
    // The poll that brings them again adds nothing.
    const polled = mergeSessionState(twice, {
      session: session(),
      transcripts: [line(1, 10), line(2, 5)],
      answers: [answer(5, 90), answer(6, 5)],
    });
    expect(polled.answers.map((a) => a.id)).toEqual([6, 5]);
    expect(polled.lines).toHaveLength(2);
  });
});

describe('a screenshot answer', () => {
  it('goes first, and is held once when a poll brought it before the screenshot reply', () => {
    const held: SessionView = { ...EMPTY_VIEW, answers: [answer(5, 90)] };
    const first = sessionReducer(held, { type: 'screenshot-answered', answer: answer(6, 5) });
    expect(first.answers.map((a) => a.id)).toEqual([6, 5]);

    const polled = mergeSessionState(held, { session: session(), answers: [answer(7, 95), answer(5, 90)] });
    const replied = sessionReducer(polled, { type: 'screenshot-answered', answer: answer(7, 95) });
    expect(replied.answers.map((a) => a.id)).toEqual([7, 5]);
  });
});
