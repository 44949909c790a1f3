import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { api, sent, server } from '../../test/server';
import { fakeShell } from '../../test/shell';
import { desktopShell } from '../console/consoleHarness';
import { storeTokens } from '../../test/tokens';
import { AnswerPanelView } from './AnswerPanelView';

const sessionPath = api('/api/v1/velmo/console/sessions/s1');

const reply = {
  session: { id: 's1', title: 'Platform engineer at Acme', is_open: true },
  transcripts: [
    { id: 1, speaker: 'user', message: 'Hello there.' },
    { id: 2, speaker: 'interviewer', message: 'How do you test a cache?' },
  ],
  answers: [
    { id: 10, question: 'Older question', answer: 'Older answer.', created_at: '2026-12-20T10:00:00Z' },
    {
      id: 12,
      question: 'How do you test a cache?',
      answer: 'I check hits.\n```py\nassert cache.get(1)\n```',
      created_at: '2026-12-20T10:05:00Z',
    },
    { id: 11, question: 'Middle question', answer: 'Middle answer.', created_at: '2026-12-20T10:02:00Z' },
  ],
};

function openPanel() {
  return render(
    <MemoryRouter initialEntries={['/panel/s1']}>
      <Routes>
        <Route path="/panel/:id" element={<AnswerPanelView />} />
      </Routes>
    </MemoryRouter>,
  );
}

const fetches = () => sent.filter((request) => request.url === sessionPath).length;

let hidden = false;
beforeEach(() => {
  storeTokens();
  hidden = false;
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('AnswerPanelView', () => {
  it('shows the last heard line and the answer written last, and copies it fences and all', async () => {
    server.use(http.get(sessionPath, () => HttpResponse.json(reply)));
    const { container } = openPanel();
    expect(screen.getByText('The next answer appears here.')).toBeInTheDocument();
    expect(await screen.findByText('I check hits.')).toBeInTheDocument();
    expect(screen.getByText('Platform engineer at Acme')).toBeInTheDocument();
    expect(screen.getByText('Interviewer:').parentElement).toHaveTextContent(
      'Interviewer: How do you test a cache?',
    );
    expect(container.querySelector('pre')).toHaveTextContent('assert cache.get(1)');
    expect(screen.queryByText('Middle answer.')).not.toBeInTheDocument();

    const user = userEvent.setup();
    const writeText = vi.spyOn(navigator.clipboard, 'writeText');
    await user.click(screen.getByRole('button', { name: 'Copy answer' }));
    expect(writeText).toHaveBeenCalledWith(reply.answers[1].answer);
    expect(screen.getByRole('button', { name: 'Copied' })).toBeInTheDocument();
  });

  it("shows an answer the console announces at once, and none of another session's", async () => {
    const shell = desktopShell();
    server.use(http.get(sessionPath, () => HttpResponse.json(reply)));
    openPanel();
    await screen.findByText('I check hits.');
    const polled = fetches();
    const newer = {
      id: 30,
      question: 'Why Acme?',
      answer: 'Its platform team.',
      created_at: '2026-12-20T10:07:00Z',
    };

    act(() => shell.emit('answer-ready', { session_id: 's2', answer: { ...newer, answer: 'Not mine.' } }));
    act(() => shell.emit('answer-ready', { session_id: 's1', answer: { id: 31, answer: 42 } }));
    expect(screen.getByText('I check hits.')).toBeInTheDocument();

    act(() => shell.emit('answer-ready', { session_id: 's1', answer: newer }));
    expect(screen.getByText('Its platform team.')).toBeInTheDocument();
    expect(screen.queryByText('Not mine.')).toBeNull();
    expect(fetches()).toBe(polled);
  });

  it.each([
    ['a screenshot', 'Screenshot', false],
    ['an earlier question', 'Older question', false],
    ['the line itself', 'How do you test a cache?', true],
  ])('with an answer to %s (%s), shows the last heard line: %s', async (_, question, shown) => {
    server.use(
      http.get(sessionPath, () =>
        HttpResponse.json({
          ...reply,
          answers: [{ id: 20, question, answer: 'Use a heap.', created_at: '2026-12-20T10:09:00Z' }],
        }),
      ),
    );
    openPanel();
    expect(await screen.findByText('Use a heap.')).toBeInTheDocument();
    expect(screen.queryByText('Interviewer:') !== null).toBe(shown);
  });

  it('names a screenshot answer and shows no heard line without transcript lines', async () => {
    server.use(
      http.get(sessionPath, () =>
        HttpResponse.json({
          ...reply,
          transcripts: [],
          answers: [{ id: 1, question: 'Screenshot', answer: 'Use a heap.' }],
        }),
      ),
    );
    openPanel();
    expect(await screen.findByText('From your screenshot')).toBeInTheDocument();
    expect(screen.queryByText(/^(Interviewer|You):$/)).not.toBeInTheDocument();
  });

  it.each([
    ['answers that are not a list', { ...reply, answers: { 12: 'x' } }, 'Platform engineer at Acme'],
    ['answers that are a text', { ...reply, answers: 'none' }, 'Platform engineer at Acme'],
    [
      'answers with items that are not records',
      { ...reply, answers: [null, 5, 'x', { id: 3, question: 'Q?', answer: 'Kept.' }] },
      'Kept.',
    ],
    [
      'an answer whose fields are not texts',
      { ...reply, answers: [{ id: 3, question: ['Q'], answer: { text: 'A' } }] },
      'Copy answer',
    ],
    ['transcripts that are not a list', { ...reply, transcripts: 'hello' }, 'I check hits.'],
    [
      'transcript lines that are not records or texts',
      { ...reply, transcripts: [7, { id: 1, speaker: 'interviewer', message: { words: 'x' } }] },
      'I check hits.',
    ],
    ['a session that is a text', { ...reply, session: 'Platform' }, 'I check hits.'],
    ['a session title that is not a text', { ...reply, session: { title: { en: 'x' } } }, 'I check hits.'],
  ])('stays on screen with %s', async (_, malformed, shown) => {
    server.use(http.get(sessionPath, () => HttpResponse.json(malformed)));
    openPanel();
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Close the panel' })).toBeInTheDocument();
  });

  it('polls every 2 s, skips ticks while hidden, and keeps the last answer through a failure', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    let failing = false;
    server.use(
      http.get(sessionPath, () =>
        failing
          ? HttpResponse.json({ detail: 'The service is busy. Try again in a minute.' }, { status: 503 })
          : HttpResponse.json(reply),
      ),
    );
    openPanel();
    await screen.findByText('I check hits.');
    expect(fetches()).toBe(1);

    hidden = true;
    act(() => vi.advanceTimersByTime(6000));
    expect(fetches()).toBe(1);

    hidden = false;
    failing = true;
    act(() => vi.advanceTimersByTime(2000));
    expect(await screen.findByRole('alert')).toHaveTextContent('The service is busy. Try again in a minute.');
    expect(fetches()).toBe(2);
    expect(screen.getByText('I check hits.')).toBeInTheDocument();

    failing = false;
    act(() => vi.advanceTimersByTime(2000));
    await vi.waitFor(() => expect(screen.queryByRole('alert')).not.toBeInTheDocument());
    expect(fetches()).toBe(3);
  });

  it('shows a sentence of its own when the service cannot be reached', async () => {
    server.use(http.get(sessionPath, () => HttpResponse.error()));
    openPanel();
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'The latest answer cannot be loaded right now. Check your connection; the panel keeps trying.',
    );
  });

  it('closes through the shell inside the desktop app, and its own window outside', async () => {
    server.use(http.get(sessionPath, () => HttpResponse.json(reply)));
    const close = vi.spyOn(window, 'close').mockImplementation(() => {});
    const user = userEvent.setup();

    const shell = fakeShell({ close_panel: () => null });
    const { unmount } = openPanel();
    await user.click(screen.getByRole('button', { name: 'Close the panel' }));
    expect(shell.invoke).toHaveBeenCalledWith('close_panel', {});
    expect(close).not.toHaveBeenCalled();
    unmount();

    delete window.velmoShell;
    openPanel();
    await user.click(screen.getByRole('button', { name: 'Close the panel' }));
    await vi.waitFor(() => expect(close).toHaveBeenCalledTimes(1));
  });
});
