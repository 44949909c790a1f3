import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { server } from '../../test/server';
import {
  answerRecord,
  bodiesSentTo,
  countSent,
  fakeRecogniser,
  forgetRecogniser,
  lineRecord,
  openSession,
  renderConsole,
  serveSession,
  sessionPath,
} from './consoleHarness';

const OVER = 'This interview session has ended. Extend it or start a new interview.';

/** The service's transcript call: stores the line and answers typed questions. */
function answeringTranscripts(held: ReturnType<typeof openSession>) {
  server.use(
    http.post(sessionPath('/transcript'), async ({ request }) => {
      const body = (await request.json()) as { speaker: string; text: string; answer: string };
      const transcript = lineRecord(body.speaker, body.text, { is_question: body.text.endsWith('?') });
      held.transcripts.push(transcript);
      const answer = body.answer === 'now' ? answerRecord(body.text, `Answer to: ${body.text}`) : undefined;
      if (answer) held.answers.unshift(answer);
      return HttpResponse.json({ success: true, transcript, answer }, { status: 201 });
    }),
  );
}

afterEach(() => {
  forgetRecogniser();
  vi.useRealTimers();
  window.innerWidth = 1024;
});

describe('opening the console', () => {
  it('shows the session once it loads, with its title, subtitle and clock', async () => {
    serveSession(openSession({ mode: 'coding', role: '', company: '', title: 'Mock' }, 5));
    renderConsole();
    expect(screen.getByText('Opening your interview…')).toBeInTheDocument();
    expect(await screen.findByText('Mock')).toBeInTheDocument();
    expect(screen.getByText('Coding interview · EN')).toBeInTheDocument();
    expect(screen.getByText('/ 60:00')).toBeInTheDocument();
    expect(screen.getByTestId('live-status')).toHaveTextContent('Not listening');
    expect(screen.getByRole('link', { name: 'Back to Velmo home' })).toHaveAttribute('href', '/dashboard');
    expect(
      screen.getByText('Answers appear here as soon as the interviewer asks a question.'),
    ).toBeInTheDocument();
  });

  it('goes to the dashboard when the session does not exist', async () => {
    server.use(http.get(sessionPath(), () => HttpResponse.json({ detail: 'Not found.' }, { status: 404 })));
    renderConsole();
    expect(await screen.findByText('The dashboard')).toBeInTheDocument();
  });

  it('shows why the session could not load, while it never has', async () => {
    server.use(
      http.get(sessionPath(), () => HttpResponse.json({ detail: 'The service is down.' }, { status: 503 })),
    );
    renderConsole();
    expect(await screen.findByText('The service is down.')).toBeInTheDocument();
  });

  it('keeps the interview on screen when the network drops, holds its lines and sends them once it is back', async () => {
    const held = serveSession(openSession());
    renderConsole();
    await screen.findByText('Backend interview');
    server.use(
      http.get(sessionPath(), () => HttpResponse.error()),
      http.post(sessionPath('/transcript'), () => HttpResponse.error()),
    );
    await waitFor(() => expect(countSent('', 'GET')).toBeGreaterThan(1), { timeout: 3000 });
    const user = userEvent.setup();
    await user.type(screen.getByLabelText('Type a question'), 'Still there?{Enter}');
    await user.type(screen.getByLabelText('Type a question'), 'Hello?{Enter}');
    expect(await screen.findByText(/^2 lines waiting for the connection\./)).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('Backend interview')).toBeInTheDocument();

    // The service is back: the next poll gets through, the lines follow in their order, each once.
    const stored: { client_id: string; text: string }[] = [];
    server.use(
      http.post(sessionPath('/transcript'), async ({ request }) => {
        const body = (await request.json()) as { client_id: string; text: string };
        if (!stored.some((line) => line.client_id === body.client_id)) stored.push(body);
        return HttpResponse.json({ transcript: lineRecord('interviewer', body.text) }, { status: 201 });
      }),
    );
    held.transcripts.push(lineRecord('interviewer', 'Back again.'));
    serveSession(held);
    expect(await screen.findByText('Back again.', {}, { timeout: 3000 })).toBeInTheDocument();
    await waitFor(() => expect(stored.map((line) => line.text)).toEqual(['Still there?', 'Hello?']));
    expect(await screen.findByText('Hello?')).toBeInTheDocument();
    expect(screen.queryByText(/waiting for the connection/)).toBeNull();
    // Every try of a line carried its one key.
    const tries = await bodiesSentTo('/transcript');
    const keys = new Map<unknown, Set<unknown>>();
    for (const body of tries) keys.set(body.text, (keys.get(body.text) ?? new Set()).add(body.client_id));
    expect([...keys.values()].map((set) => set.size)).toEqual([1, 1]);
  });

  it('stays on screen when a poll brings lists of the wrong shape', async () => {
    const held = openSession();
    held.transcripts = [lineRecord('interviewer', 'Hello.')];
    serveSession(held);
    renderConsole();
    await screen.findByText('Hello.');
    server.use(
      http.get(sessionPath(), () =>
        HttpResponse.json({
          session: { ...held.session, title: 'Renamed interview' },
          transcripts: [null, 4, { id: 9, speaker: 'interviewer', message: { words: 'x' } }],
          answers: { 1: 'not a list' },
        }),
      ),
    );
    expect(await screen.findByText('Renamed interview', {}, { timeout: 3000 })).toBeInTheDocument();
    expect(screen.getByText('Hello.')).toBeInTheDocument();
  });

  it('ends a session without a limit at sixty minutes, before the service says so', async () => {
    serveSession(openSession({ max_minutes: null }, 61));
    renderConsole();
    expect(await screen.findByTestId('live-status')).toHaveTextContent('Ended');
    expect(screen.getByText('60:00')).toBeInTheDocument();
    expect(screen.getByLabelText('Type a question')).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Start listening' })).toBeDisabled();
    expect(screen.getByRole('switch', { name: 'Auto-Answer' })).toBeDisabled();
  });
});

describe('the typed question', () => {
  it('is sent as the interviewer with answer now, empties the box at once and shows the answer', async () => {
    const held = serveSession(openSession());
    answeringTranscripts(held);
    renderConsole();
    const user = userEvent.setup();
    const box = await screen.findByLabelText('Type a question');
    const send = screen.getByRole('button', { name: 'Answer' });

    await user.type(box, '   ');
    expect(send).toBeDisabled();
    await user.keyboard('{Enter}');
    expect(box).toHaveValue('   ');
    expect(countSent('/transcript')).toBe(0);

    await user.clear(box);
    await user.type(box, '  What is a mutex? {Enter}');
    expect(box).toHaveValue('');
    const answers = screen.getByRole('region', { name: 'Answers' });
    expect(await within(answers).findByText('Answer to: What is a mutex?')).toBeInTheDocument();
    expect(within(answers).getByText('Latest')).toBeInTheDocument();
    expect(await bodiesSentTo('/transcript')).toEqual([
      { speaker: 'interviewer', text: 'What is a mutex?', answer: 'now', client_id: expect.any(String) },
    ]);
    const conversation = screen.getByRole('region', { name: 'Conversation' });
    expect(within(conversation).getByText('What is a mutex?')).toBeInTheDocument();
    expect(within(conversation).getByText('1 question')).toBeInTheDocument();
  });

  it('ends the session on a 409 and says why', async () => {
    serveSession(openSession());
    server.use(
      http.post(sessionPath('/transcript'), () => HttpResponse.json({ detail: OVER }, { status: 409 })),
    );
    renderConsole();
    const user = userEvent.setup();
    await user.type(await screen.findByLabelText('Type a question'), 'Why?{Enter}');
    expect(await screen.findByRole('alert')).toHaveTextContent(OVER);
    expect(screen.getByLabelText('Type a question')).toBeDisabled();
    expect(screen.getByTestId('live-status')).toHaveTextContent('Ended');
    await user.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('transcript rows', () => {
  it('offers "Answer this" only for interviewer lines without an answer of exactly their words', async () => {
    const held = openSession();
    held.transcripts = [
      lineRecord('interviewer', 'Tell me about yourself?', { is_question: true }),
      lineRecord('interviewer', 'Tell me about yourself!'),
      lineRecord('user', 'I build compilers.'),
    ];
    held.answers = [answerRecord('Tell me about yourself?', 'I am an engineer.')];
    serveSession(held);
    let release = () => {};
    server.use(
      http.post(sessionPath('/answer'), async () => {
        await new Promise<void>((done) => (release = done));
        return HttpResponse.json(
          { answer: answerRecord('Tell me about yourself!', 'Gladly.') },
          { status: 201 },
        );
      }),
    );
    renderConsole();
    const user = userEvent.setup();
    const conversation = await screen.findByRole('region', { name: 'Conversation' });
    const rows = within(conversation).getAllByRole('listitem');
    expect(rows.map((row) => within(row).queryByRole('button')?.textContent ?? null)).toEqual([
      null,
      'Answer this',
      null,
    ]);
    expect(within(rows[0]).getByText('Question')).toBeInTheDocument();
    expect(within(rows[2]).getByText('You')).toBeInTheDocument();
    expect(within(rows[2]).getByText('ME')).toBeInTheDocument();

    await user.click(within(rows[1]).getByRole('button', { name: 'Answer this' }));
    expect(within(rows[1]).getByRole('button', { name: 'Answering…' })).toBeDisabled();
    expect(await bodiesSentTo('/answer')).toEqual([{ transcript_id: held.transcripts[1].id }]);
    release();
    expect(await screen.findByText('Gladly.')).toBeInTheDocument();
    await waitFor(() => expect(within(rows[1]).queryByRole('button')).toBeNull());
    expect(screen.getByText('Earlier answers')).toBeInTheDocument();
  });
});

describe('the clock and extending', () => {
  it.each([
    ['9:59', 50 * 60 + 1, true],
    ['10:00', 50 * 60, false],
  ])('with %s left, the "60 min" button shows after %i s: %s', async (_, elapsedSeconds, offered) => {
    const now = Date.now();
    vi.useFakeTimers({ toFake: ['Date'], now });
    const held = openSession({}, 0);
    held.session.created_at = new Date(now - elapsedSeconds * 1000).toISOString();
    serveSession(held);
    renderConsole();
    await screen.findByText('Backend interview');
    expect(screen.queryByRole('button', { name: '60 min' }) !== null).toBe(offered);
  });

  it('extends the session and takes the service record', async () => {
    const held = serveSession(openSession({}, 55));
    server.use(
      http.post(sessionPath('/extend'), () => {
        held.session = { ...held.session, max_minutes: 120, can_extend: false };
        return HttpResponse.json({ session: held.session });
      }),
    );
    renderConsole();
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: '60 min' }));
    expect(await screen.findByText('/ 120:00')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '60 min' })).toBeNull();
    expect(await bodiesSentTo('/extend')).toEqual([{ client: 'web' }]);
  });

  it('sends one extension for a double-click, and is busy until the reply', async () => {
    const held = serveSession(openSession({}, 55));
    let release = () => {};
    server.use(
      http.post(sessionPath('/extend'), async () => {
        await new Promise<void>((done) => (release = done));
        held.session = { ...held.session, max_minutes: 120 };
        return HttpResponse.json({ session: held.session });
      }),
    );
    renderConsole();
    const user = userEvent.setup();
    const extend = await screen.findByRole('button', { name: '60 min' });
    await user.dblClick(extend);
    await waitFor(() => expect(countSent('/extend')).toBe(1));
    expect(extend).toBeDisabled();
    release();
    expect(await screen.findByText('/ 120:00')).toBeInTheDocument();
    expect(countSent('/extend')).toBe(1);
  });
});

describe('ending', () => {
  it('asks first, disarms after six seconds, and ends on "End and summarise"', async () => {
    serveSession(openSession());
    server.use(http.post(sessionPath('/close'), () => HttpResponse.json({ session: openSession().session })));
    renderConsole();
    const user = userEvent.setup();
    const end = await screen.findByRole('button', { name: 'End' });
    // The six seconds pass only when the test says so, however slow the machine is.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    act(() => fireEvent.click(end));
    const group = screen.getByRole('group', { name: 'End the interview?' });
    expect(within(group).getByRole('button', { name: 'End and summarise' })).toHaveFocus();
    act(() => vi.advanceTimersByTime(5900));
    expect(screen.getByRole('group', { name: 'End the interview?' })).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(200));
    expect(screen.queryByRole('group', { name: 'End the interview?' })).toBeNull();
    expect(countSent('/close')).toBe(0);
    vi.useRealTimers();

    await user.click(screen.getByRole('button', { name: 'End' }));
    await user.click(screen.getByRole('button', { name: 'Keep going' }));
    expect(screen.getByRole('button', { name: 'End' })).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'End' }));
    await user.click(screen.getByRole('button', { name: 'End and summarise' }));
    expect(await screen.findByText('The dashboard')).toBeInTheDocument();
    expect(countSent('/close')).toBe(1);
  });

  it('disarms on Escape', async () => {
    serveSession(openSession());
    renderConsole();
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'End' }));
    expect(screen.getByRole('group', { name: 'End the interview?' })).toBeInTheDocument();
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('group', { name: 'End the interview?' })).toBeNull();
    expect(screen.getByRole('button', { name: 'End' })).toBeInTheDocument();
    expect(countSent('/close')).toBe(0);
  });

  it('stays when the close fails, saying why', async () => {
    serveSession(openSession());
    server.use(
      http.post(sessionPath('/close'), () =>
        HttpResponse.json({ detail: 'Try again in a moment.' }, { status: 500 }),
      ),
    );
    renderConsole();
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'End' }));
    await user.click(screen.getByRole('button', { name: 'End and summarise' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Try again in a moment.');
    expect(screen.queryByText('The dashboard')).toBeNull();
  });
});

describe('narrow windows', () => {
  it('show the tabs with Answers first and only the chosen section', async () => {
    window.innerWidth = 900;
    const held = openSession();
    held.transcripts = [lineRecord('interviewer', 'Hello.')];
    serveSession(held);
    renderConsole();
    const user = userEvent.setup();
    const answersTab = await screen.findByRole('tab', { name: /Answers/ });
    expect(answersTab).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByRole('tab', { name: /Conversation/ })).toHaveTextContent('Conversation 1');
    expect(screen.getByRole('region', { name: 'Answers' })).toBeVisible();
    expect(screen.queryByRole('region', { name: 'Conversation' })).toBeNull();
    // The timer moves from the top bar into the strip.
    expect(screen.queryByText('/ 60:00')).toBeNull();

    await user.click(screen.getByRole('tab', { name: /Conversation/ }));
    expect(screen.getByRole('region', { name: 'Conversation' })).toBeVisible();
    expect(screen.queryByRole('region', { name: 'Answers' })).toBeNull();

    act(() => {
      window.innerWidth = 1200;
      window.dispatchEvent(new Event('resize'));
    });
    expect(screen.queryByRole('tab')).toBeNull();
    expect(screen.getByRole('region', { name: 'Answers' })).toBeVisible();
    expect(screen.getByRole('region', { name: 'Conversation' })).toBeVisible();
  });

  it('switch to Answers once a typed question is sent from the Conversation tab', async () => {
    window.innerWidth = 900;
    const held = serveSession(openSession());
    answeringTranscripts(held);
    renderConsole();
    const user = userEvent.setup();
    await user.click(await screen.findByRole('tab', { name: /Conversation/ }));
    await user.type(screen.getByLabelText('Type a question'), 'What is a heap?{Enter}');
    expect(screen.getByRole('tab', { name: /Answers/ })).toHaveAttribute('aria-selected', 'true');
    expect(await screen.findByText('Answer to: What is a heap?')).toBeVisible();
  });
});

describe('listening in a browser', () => {
  it('says so when the browser has no speech recogniser', async () => {
    serveSession(openSession());
    renderConsole();
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Start listening' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'This browser cannot listen. Use Chrome, or type the question below.',
    );
    expect(screen.getByRole('button', { name: 'Start listening' })).toBeEnabled();
  });

  it('posts each final result under the microphone role of the moment and restarts after pauses', async () => {
    const made = fakeRecogniser();
    const held = serveSession(openSession({ language: 'de' }));
    answeringTranscripts(held);
    renderConsole();
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Start listening' }));
    expect(screen.getByTestId('live-status')).toHaveTextContent('Listening');
    const [recogniser] = made;
    expect(recogniser).toMatchObject({ continuous: true, interimResults: false, lang: 'de' });

    act(() => recogniser.hear('Erste Frage', 'Wie heißen Sie?'));
    await waitFor(() => expect(countSent('/transcript')).toBe(1));
    await user.click(screen.getByRole('radio', { name: 'me' }));
    act(() => recogniser.hear('Ich heiße Ada.'));
    await waitFor(() => expect(countSent('/transcript')).toBe(2));
    expect(await bodiesSentTo('/transcript')).toEqual([
      { speaker: 'interviewer', text: 'Wie heißen Sie?', answer: 'auto', client_id: expect.any(String) },
      { speaker: 'user', text: 'Ich heiße Ada.', answer: 'auto', client_id: expect.any(String) },
    ]);

    act(() => recogniser.onend?.());
    expect(recogniser.start).toHaveBeenCalledTimes(2);

    act(() => recogniser.onerror?.({ error: 'no-speech' }));
    expect(screen.queryByRole('alert')).toBeNull();
    act(() => recogniser.onerror?.({ error: 'network' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Microphone problem: network.');
    expect(screen.getByTestId('live-status')).toHaveTextContent('Listening');

    await user.click(screen.getByRole('button', { name: 'Stop listening' }));
    expect(recogniser.stop).toHaveBeenCalled();
    expect(recogniser.onend).toBeNull();
    expect(screen.getByTestId('live-status')).toHaveTextContent('Not listening');
  });

  it.each([
    ['not-allowed', 'Microphone blocked. Allow it in the address bar and try again.'],
    [
      'service-not-allowed',
      'This browser does not allow speech recognition on this page. Type the question below instead.',
    ],
    [
      'audio-capture',
      'No microphone could be opened. Plug one in or close the app that holds it, then press Start listening.',
    ],
  ])('stops listening for good on the error %s and says why', async (code, sentence) => {
    const made = fakeRecogniser();
    serveSession(openSession());
    renderConsole();
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Start listening' }));
    const [recogniser] = made;
    act(() => {
      recogniser.onerror?.({ error: code });
      // The browser ends recognition after every error; this end must not start it again.
      recogniser.onend?.();
    });
    expect(screen.getByRole('alert')).toHaveTextContent(sentence);
    expect(screen.getByTestId('live-status')).toHaveTextContent('Not listening');
    expect(recogniser.start).toHaveBeenCalledTimes(1);
    expect(recogniser.stop).toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Start listening' })).toBeEnabled();
  });

  it('stops listening when a post meets an ended session', async () => {
    const made = fakeRecogniser();
    serveSession(openSession());
    server.use(
      http.post(sessionPath('/transcript'), () => HttpResponse.json({ detail: OVER }, { status: 409 })),
    );
    renderConsole();
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Start listening' }));
    act(() => made[0].hear('One more thing.'));
    expect(await screen.findByRole('alert')).toHaveTextContent(OVER);
    expect(made[0].stop).toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Start listening' })).toBeDisabled();
  });
});

describe('Auto-Answer', () => {
  it('switches at once, sends the change and shows the empty-list text that goes with it', async () => {
    const held = serveSession(openSession());
    server.use(
      http.patch(sessionPath(), async ({ request }) => {
        const { auto_answer } = (await request.json()) as { auto_answer: boolean };
        held.session = { ...held.session, auto_answer };
        return HttpResponse.json({ session: held.session });
      }),
    );
    renderConsole();
    const user = userEvent.setup();
    const toggle = await screen.findByRole('switch', { name: 'Auto-Answer' });
    expect(toggle).toBeChecked();
    await user.click(toggle);
    expect(toggle).not.toBeChecked();
    expect(
      screen.getByText('Auto-Answer is off. Press Answer this on a question, or type one.'),
    ).toBeInTheDocument();
    expect(await bodiesSentTo('', 'PATCH')).toEqual([{ auto_answer: false }]);
  });
});
