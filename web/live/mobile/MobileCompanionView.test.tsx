import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { api, sent, server } from '../../test/server';
import { storeTokens } from '../../test/tokens';
import type { SessionReply } from '../session/sessionRecords';
import { hoursMinutes, hoursMinutesSeconds } from './clockTimes';
import { MobileCompanionView } from './MobileCompanionView';

const sessionUrl = api('/api/v1/velmo/console/sessions/7');

const at = (minute: number, second = 0) =>
  `2026-12-21T10:${String(minute).padStart(2, '0')}:${String(second).padStart(2, '0')}.000Z`;

const FIVE_LINES = [
  { id: 1, speaker: 'interviewer', message: 'Welcome, thanks for joining.', created_at: at(0, 5) },
  { id: 2, speaker: 'user', message: 'Thank you for having me.', created_at: at(0, 9) },
  { id: 3, speaker: 'interviewer', message: 'Tell me about your last project.', created_at: at(1, 2) },
  { id: 4, speaker: 'user', message: 'I rebuilt our billing pipeline.', created_at: at(2, 30) },
  { id: 5, speaker: 'interviewer', message: 'How did you test it?', created_at: at(3, 41) },
];

function reply(fields: Partial<SessionReply> & { closed?: boolean } = {}) {
  const { closed, ...rest } = fields;
  return {
    session: { id: 7, title: 'Backend engineer at Acme', closed_at: closed ? at(9) : null, is_open: !closed },
    transcripts: [],
    answers: [],
    ...rest,
  };
}

/** The service's reply of the moment; a test swaps it between polls. */
let current: () => Response;
const polls = () => sent.filter((request) => request.url === sessionUrl).length;

function openView() {
  return render(
    <MemoryRouter initialEntries={['/session/7/mobile']}>
      <Routes>
        <Route path="/session/:id/mobile" element={<MobileCompanionView />} />
        <Route path="/dashboard" element={<p>Dashboard</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

const status = () => screen.getByRole('status');
const chooseAndroid = () => userEvent.click(screen.getByRole('button', { name: 'Android Live View' }));
const chooseIphone = () => userEvent.click(screen.getByRole('button', { name: 'iOS Companion View' }));

/** The next poll, two seconds on, and its reply on screen. */
async function nextPoll() {
  const before = polls();
  act(() => vi.advanceTimersByTime(2000));
  await vi.waitFor(() => expect(polls()).toBe(before + 1));
}

beforeEach(() => {
  storeTokens();
  current = () => HttpResponse.json(reply());
  server.use(http.get(sessionUrl, () => current()));
});
afterEach(() => vi.useRealTimers());

describe('MobileCompanionView', () => {
  it('starts empty in the iPhone look with every waiting text', async () => {
    openView();
    expect(status()).toHaveTextContent('Syncing...');
    expect(screen.getByRole('button', { name: 'iOS Companion View' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    expect(screen.getByText("Waiting for the interviewer's question...").tagName).toBe('EM');
    expect(screen.getByText('No speech logs yet.')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Back to the dashboard' })).toHaveAttribute('href', '/dashboard');
    await vi.waitFor(() => expect(status()).toHaveTextContent('SYNCING'));
    expect(screen.getByText('Backend engineer at Acme')).toBeInTheDocument();

    await chooseAndroid();
    expect(screen.getByText('Awaiting live transcripts...')).toBeInTheDocument();
    expect(screen.getByText('No Live Suggestion')).toBeInTheDocument();
    expect(screen.getByText('Waiting for interviewer audio stream...')).toBeInTheDocument();
    const nav = screen.getByRole('navigation', { name: 'Sections' });
    expect(within(nav).getByRole('button', { name: 'Home' })).toHaveAttribute('aria-pressed', 'true');
    await userEvent.click(within(nav).getByRole('button', { name: 'Action Items' }));
    expect(within(nav).getByRole('button', { name: 'Action Items' })).toHaveAttribute('aria-pressed', 'true');
    expect(within(nav).getByRole('button', { name: 'Home' })).toHaveAttribute('aria-pressed', 'false');
  });

  it('shows five lines: all in the iPhone look, the last three in the Android look', async () => {
    current = () =>
      HttpResponse.json(
        reply({
          transcripts: FIVE_LINES,
          answers: [
            {
              id: 20,
              question: 'How did you test it?',
              answer: 'I replayed a month of invoices.\n```python\nassert replay() == ledger\n```',
              created_at: at(3, 50),
            },
          ],
        }),
      );
    openView();
    const logs = await screen.findByRole('list');
    const logged = within(logs).getAllByRole('listitem');
    expect(logged).toHaveLength(5);
    expect(logged[0]).toHaveTextContent(
      `[${hoursMinutes(at(0, 5))}] Interviewer: Welcome, thanks for joining.`,
    );
    expect(logged[1]).toHaveTextContent(`[${hoursMinutes(at(0, 9))}] Candidate: Thank you for having me.`);
    expect(screen.getByText('Q: “How did you test it?”')).toBeInTheDocument();
    // One paragraph, the code without its fences.
    expect(screen.getByText('I replayed a month of invoices. assert replay() == ledger')).toBeInTheDocument();

    await chooseAndroid();
    const cards = within(screen.getByRole('list', { name: 'Active Conversation' })).getAllByRole('listitem');
    expect(cards.map((card) => card.textContent)).toEqual([
      `Interviewer • ${hoursMinutesSeconds(at(1, 2))}Tell me about your last project.`,
      `You • ${hoursMinutesSeconds(at(2, 30))}I rebuilt our billing pipeline.`,
      `Interviewer • ${hoursMinutesSeconds(at(3, 41))}How did you test it?`,
    ]);
    expect(screen.getByRole('heading', { name: 'Code Suggestion' })).toBeInTheDocument();

    // Coming back to the iPhone look shows all five again.
    await chooseIphone();
    expect(within(screen.getByRole('list')).getAllByRole('listitem')).toHaveLength(5);
  });

  it('reads "Sync error" when a poll fails, keeps what it showed, and "SYNCING" at the next success', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    current = () => HttpResponse.json(reply({ transcripts: FIVE_LINES.slice(0, 2) }));
    openView();
    await vi.waitFor(() => expect(status()).toHaveTextContent('SYNCING'));

    current = () => HttpResponse.error();
    await nextPoll();
    await vi.waitFor(() => expect(status()).toHaveTextContent('Sync error'));
    expect(screen.getByText('Thank you for having me.')).toBeInTheDocument();
    expect(screen.getByText('Backend engineer at Acme')).toBeInTheDocument();

    current = () => HttpResponse.json({ detail: 'There is no such session.' }, { status: 404 });
    await nextPoll();
    expect(status()).toHaveTextContent('Sync error');
    expect(screen.getByText('Welcome, thanks for joining.')).toBeInTheDocument();

    // The next reply holds a changed copy of a held line and a new one: only the new one shows.
    current = () =>
      HttpResponse.json(
        reply({ transcripts: [{ ...FIVE_LINES[0], message: 'Rewritten.' }, FIVE_LINES[2], FIVE_LINES[1]] }),
      );
    await nextPoll();
    await vi.waitFor(() => expect(status()).toHaveTextContent('SYNCING'));
    expect(
      within(screen.getByRole('list'))
        .getAllByRole('listitem')
        .map((item) => item.textContent),
    ).toEqual([
      expect.stringContaining('Welcome, thanks for joining.'),
      expect.stringContaining('Thank you for having me.'),
      expect.stringContaining('Tell me about your last project.'),
    ]);
    expect(screen.queryByText('Rewritten.')).not.toBeInTheDocument();
  });

  it('reads "Session ended" for a closed session and keeps its content', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const answers = [{ id: 30, question: 'Screenshot', answer: 'Use a heap.', created_at: at(4) }];
    current = () => HttpResponse.json(reply({ transcripts: FIVE_LINES, answers }));
    openView();
    await vi.waitFor(() => expect(status()).toHaveTextContent('SYNCING'));

    current = () => HttpResponse.json(reply({ closed: true, transcripts: [], answers: [] }));
    await nextPoll();
    await vi.waitFor(() => expect(status()).toHaveTextContent('Session ended'));
    expect(screen.getByText('Q: “Screenshot”')).toBeInTheDocument();
    expect(screen.getByText('Use a heap.')).toBeInTheDocument();
    expect(within(screen.getByRole('list')).getAllByRole('listitem')).toHaveLength(5);
  });

  it('puts answers that arrive later in front, newest first, before the ones it holds', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const held = { id: 40, question: 'Why Acme?', answer: 'Your payments work.', created_at: at(5) };
    current = () => HttpResponse.json(reply({ answers: [held] }));
    openView();
    await screen.findByText('Your payments work.');

    const older = { id: 41, question: 'Salary?', answer: 'Let us talk ranges.', created_at: at(1) };
    const newest = { id: 42, question: 'Code it', answer: '```go\nreturn a + b\n```', created_at: at(8) };
    current = () => HttpResponse.json(reply({ answers: [held, older, newest] }));
    await nextPoll();
    await screen.findByText('Q: “Code it”');
    expect(screen.getByText('return a + b')).toBeInTheDocument();

    await chooseAndroid();
    const tray = screen.getByLabelText('Copilot Suggestion Cards');
    expect(
      within(tray)
        .getAllByRole('article')
        .map((card) => card.textContent),
    ).toEqual([
      'Code Suggestionreturn a + b\n',
      'Behavioral pitchLet us talk ranges.',
      'Behavioral pitchYour payments work.',
    ]);
  });

  it('polls every 2 s whether or not the page is visible', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    openView();
    await vi.waitFor(() => expect(polls()).toBe(1));
    await nextPoll();
    await nextPoll();
    expect(polls()).toBe(3);
    Reflect.deleteProperty(document, 'hidden');
  });
});
