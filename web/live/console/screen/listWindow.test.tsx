import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import type { AnswerRecord, TranscriptLine } from '../../session/sessionRecords';
import { ANSWERS_AT_ONCE, AnswersSection } from './AnswersSection';
import { ConversationSection } from './ConversationSection';

const lines = (count: number): TranscriptLine[] =>
  Array.from({ length: count }, (_, i) => ({ id: i + 1, speaker: 'you', message: `line ${i + 1}` }));
// Newest first, as the console holds them.
const answers = (count: number): AnswerRecord[] =>
  Array.from({ length: count }, (_, i) => ({
    id: count - i,
    question: `q${count - i}`,
    answer: `answer ${count - i}`,
  }));

const conversation = (held: TranscriptLine[]) => (
  <ConversationSection
    lines={held}
    answers={[]}
    ended={false}
    answeringLine={null}
    requestAnswer={async () => undefined}
    typedQuestion=""
    onTypedQuestion={() => undefined}
    onSubmitQuestion={() => undefined}
    hidden={false}
  />
);
const answersSection = (held: AnswerRecord[]) => (
  <AnswersSection answers={held} autoAnswerOn hidden={false} onPairPhone={() => undefined} />
);
const shownLines = () => screen.queryAllByText(/^line \d+$/).map((row) => row.textContent);
const shownAnswers = () => screen.queryAllByText(/^answer \d+$/).map((card) => card.textContent);

afterEach(() => vi.unstubAllGlobals());

describe('a long interview draws only its newest rows', () => {
  it('draws the newest lines, earlier ones on request, and only the newest again when a line comes', () => {
    const view = render(conversation(lines(100)));
    expect(shownLines()).toHaveLength(40);
    expect(shownLines()[0]).toBe('line 61');
    expect(shownLines().at(-1)).toBe('line 100');

    fireEvent.click(screen.getByRole('button', { name: 'Show 40 earlier lines' }));
    expect(shownLines()).toHaveLength(80);
    fireEvent.click(screen.getByRole('button', { name: 'Show 20 earlier lines' }));
    expect(shownLines()).toHaveLength(100);
    expect(screen.queryByRole('button', { name: /earlier lines/ })).toBeNull();

    view.rerender(conversation(lines(101)));
    expect(shownLines()).toHaveLength(40);
    expect(shownLines().at(-1)).toBe('line 101');
  });

  it('shows a short conversation whole, with nothing to ask for, and one line more as one earlier line', () => {
    const view = render(conversation(lines(12)));
    expect(shownLines()).toHaveLength(12);
    expect(screen.queryByRole('button', { name: /earlier lines/ })).toBeNull();
    view.rerender(conversation(lines(41)));
    fireEvent.click(screen.getByRole('button', { name: 'Show 1 earlier line' }));
    expect(shownLines()).toHaveLength(41);
  });

  it('draws the latest answer and ten earlier ones, the rest as they are scrolled to', () => {
    let seen: IntersectionObserverCallback = () => undefined;
    vi.stubGlobal(
      'IntersectionObserver',
      class {
        constructor(callback: IntersectionObserverCallback) {
          seen = callback;
        }
        observe() {}
        disconnect() {}
      },
    );
    render(answersSection(answers(25)));
    expect(shownAnswers()).toHaveLength(1 + ANSWERS_AT_ONCE);
    expect(shownAnswers()[0]).toBe('answer 25');

    // The control comes into view at the end of the list: ten more, then the last four.
    act(() => seen([{ isIntersecting: true } as IntersectionObserverEntry], {} as IntersectionObserver));
    expect(shownAnswers()).toHaveLength(21);
    expect(screen.getByRole('button', { name: 'Show 4 earlier answers' })).toBeInTheDocument();
    act(() => seen([{ isIntersecting: false } as IntersectionObserverEntry], {} as IntersectionObserver));
    expect(shownAnswers()).toHaveLength(21);
    fireEvent.click(screen.getByRole('button', { name: 'Show 4 earlier answers' }));
    expect(shownAnswers()).toHaveLength(25);
    expect(shownAnswers().at(-1)).toBe('answer 1');
  });
});
