import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { AnswerCard } from './AnswerCard';
import { CopyButton } from './CopyButton';
import { splitCodeBlocks } from './splitCodeBlocks';

describe('splitCodeBlocks', () => {
  it.each([
    ['plain text', 'Just words.', ['Just words.']],
    ['only a code block', '```ts\nconst a = 1;\n```', ['', 'const a = 1;\n', '']],
    ['text around two blocks', 'A\n```py\nx\n```\nB ```\ny```C', ['A\n', 'x\n', '\nB ', 'y', 'C']],
    ['the shortest run to the next fence', '```\na```b\n```\nc```', ['', 'a', 'b\n', 'c', '']],
    ['an unclosed fence stays text', 'See:\n```js\nopen(', ['See:\n```js\nopen(']],
    ['a fence without a line break is text', '```inline```', ['```inline```']],
  ])('%s', (_, answer, pieces) => {
    expect(splitCodeBlocks(answer)).toEqual(pieces);
  });
});

describe('AnswerCard', () => {
  it('shows a code-only answer as one code block and no paragraphs', () => {
    const { container } = render(
      <AnswerCard latest answer={{ question: 'Reverse a list', answer: '```py\nxs[::-1]\n```\n' }} />,
    );
    expect(screen.getByText('Latest')).toBeInTheDocument();
    expect(screen.getByText('Reverse a list')).toBeInTheDocument();
    expect(container.querySelectorAll('pre')).toHaveLength(1);
    expect(container.querySelector('pre')).toHaveTextContent('xs[::-1]');
    expect(container.querySelectorAll('p')).toHaveLength(0);
  });

  it('names a screenshot answer and keeps the line breaks of its text', () => {
    const { container } = render(
      <AnswerCard answer={{ question: 'Screenshot', answer: '  First.\nSecond.  ' }} />,
    );
    expect(screen.getByText('From your screenshot')).toBeInTheDocument();
    expect(screen.queryByText('Latest')).not.toBeInTheDocument();
    expect(container.querySelector('p')!.textContent).toBe('First.\nSecond.');
  });
});

describe('CopyButton', () => {
  afterEach(() => vi.useRealTimers());

  function clipboard(writeText: (text: string) => Promise<void>) {
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  }

  it('copies the text and reads "Copied" for 1500 ms', async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    clipboard(writeText);
    render(<CopyButton text={'```js\nx\n```'} />);
    const button = screen.getByTitle('Copy the answer');
    await act(async () => fireEvent.click(button));
    expect(writeText).toHaveBeenCalledWith('```js\nx\n```');
    expect(button).toHaveTextContent('Copied');
    act(() => vi.advanceTimersByTime(1499));
    expect(button).toHaveTextContent('Copied');
    act(() => vi.advanceTimersByTime(1));
    expect(button).toHaveTextContent('Copy');
  });

  it('ignores a refused clipboard', async () => {
    clipboard(async () => Promise.reject(new DOMException('no', 'NotAllowedError')));
    render(<CopyButton text="x" />);
    await act(async () => fireEvent.click(screen.getByTitle('Copy the answer')));
    expect(screen.getByTitle('Copy the answer')).toHaveTextContent(/^Copy$/);
  });
});
