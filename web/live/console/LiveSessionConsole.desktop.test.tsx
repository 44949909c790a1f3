import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { resetCaptureHidingForTests } from '../../shared/captureHidden';
import { READY_MODEL, sent, server, SPEECH_MODEL } from '../../test/server';
import {
  answerRecord,
  bodiesSentTo,
  countSent,
  desktopShell,
  lineRecord,
  openSession,
  renderConsole,
  serveSession,
  sessionPath,
  stamp,
} from './consoleHarness';
import { hush, pcmOf, speech } from '../../shared/audio/testSignals';

const OVER = 'This interview session has ended. Extend it or start a new interview.';
const MIC_ONLY_WITH_VOICE =
  'Velmo is listening through your microphone and tells you apart from the interviewer by your voice. Use your speakers (not headphones) so it hears the interviewer.';
const MIC_ONLY =
  'Velmo is listening through your microphone. Use your speakers (not headphones) so it hears the interviewer, and run the Sound check once so Velmo learns your voice.';

type Shell = ReturnType<typeof desktopShell>;

const chunk = (source: string, samples: Float32Array) => ({ source, rate: 16000, pcm: pcmOf(samples) });

/** One second of speech on `source`, then enough quiet for the utterance to end. */
function say(shell: Shell, source: string) {
  act(() => {
    for (const samples of [speech(), speech(), hush(), hush(), hush()])
      shell.emit('audio-chunk', chunk(source, samples));
  });
}

function postedLines() {
  server.use(
    http.post(sessionPath('/transcript'), async ({ request }) => {
      const body = (await request.json()) as { speaker: string; text: string };
      return HttpResponse.json(
        { success: true, transcript: lineRecord(body.speaker, body.text) },
        { status: 201 },
      );
    }),
  );
}

function transcribeReplies(reply: Record<string, unknown>, status = 200) {
  server.use(http.post(sessionPath('/transcribe'), () => HttpResponse.json(reply, { status })));
}

async function transcribeForms() {
  const requests = sent.filter((request) => new URL(request.url).pathname.endsWith('/transcribe'));
  return Promise.all(requests.map((request) => request.clone().formData()));
}

async function startListening() {
  const user = userEvent.setup();
  await user.click(await screen.findByRole('button', { name: 'Start listening' }));
  await screen.findByRole('button', { name: 'Stop listening' });
  return user;
}

afterEach(() => {
  resetCaptureHidingForTests();
  vi.useRealTimers();
});

describe('listening in the desktop app', () => {
  it('hears the call and the microphone, shows both meters and transcribes the call as the interviewer', async () => {
    const shell = desktopShell();
    serveSession(openSession());
    transcribeReplies({ text: 'What is a mutex?', segments: [{ speaker: '', text: 'What is a mutex?' }] });
    postedLines();
    renderConsole();
    await startListening();
    expect(shell.calls('start_system_audio')).toHaveLength(1);
    expect(shell.calls('start_audio_capture')).toEqual([{ source: 'mic' }]);
    expect(screen.getByTestId('live-status')).toHaveTextContent('Hearing the call and you');
    expect(screen.queryByRole('alert')).toBeNull();

    say(shell, 'system');
    await waitFor(() => expect(countSent('/transcript')).toBe(1));
    const [form] = await transcribeForms();
    expect(form.get('audio')).toMatchObject({ name: 'speech.wav', type: 'audio/wav' });
    expect(form.get('voice')).toBeNull();
    expect(await bodiesSentTo('/transcript')).toEqual([
      { speaker: 'interviewer', text: 'What is a mutex?', answer: 'auto', client_id: expect.any(String) },
    ]);
    expect(await screen.findByText('What is a mutex?')).toBeInTheDocument();

    const meters = await screen.findByRole('group', { name: 'Sound levels' });
    expect(meters).toHaveTextContent('Call');
    expect(meters).toHaveTextContent('Mic');
    await waitFor(() =>
      expect(screen.getByRole('meter', { name: 'Call' })).not.toHaveAttribute('aria-valuenow', '0'),
    );

    act(() => shell.emit('audio-chunk', chunk('test-mic', speech())));
    await userEvent.click(screen.getByRole('button', { name: 'Stop listening' }));
    expect(shell.calls('stop_audio_capture')).toEqual([{ source: 'mic' }, { source: 'system' }]);
    expect(shell.listeners('audio-chunk')).toBe(0);
    expect(screen.queryByRole('group', { name: 'Sound levels' })).toBeNull();
  });

  it.each([
    [
      'segments: one line per non-blank segment, each under its own speaker',
      {
        text: 'ignored',
        segments: [
          { speaker: 'user', text: ' I used a lock. ' },
          { speaker: 'interviewer', text: '   ' },
          { speaker: '', text: 'Why a lock?' },
        ],
      },
      [
        { speaker: 'user', text: 'I used a lock.', answer: 'auto', client_id: expect.any(String) },
        { speaker: 'interviewer', text: 'Why a lock?', answer: 'auto', client_id: expect.any(String) },
      ],
    ],
    [
      'only text: one line under the speaker the microphone gave',
      { text: ' Tell me about yourself. ' },
      [
        {
          speaker: 'interviewer',
          text: 'Tell me about yourself.',
          answer: 'auto',
          client_id: expect.any(String),
        },
      ],
    ],
  ])('posts what transcription returned, for %s', async (_, reply, expected) => {
    const shell = desktopShell({ audio_setup: () => ({ system_audio: false }) });
    serveSession(openSession());
    transcribeReplies(reply);
    postedLines();
    renderConsole();
    await startListening();
    say(shell, 'mic');
    await waitFor(() => expect(countSent('/transcribe')).toBe(1));
    await waitFor(async () => expect(await bodiesSentTo('/transcript')).toEqual(expected));
  });

  it.each([
    ['stored', MIC_ONLY_WITH_VOICE],
    ['not stored', MIC_ONLY],
  ])(
    'without the call, with a voice sample %s, says how it listens and sends the sample along',
    async (stored, notice) => {
      if (stored === 'stored') localStorage.setItem('velmo_voice_v2', btoa('RIFF....WAVEfmt '));
      const shell = desktopShell({ audio_setup: () => ({ system_audio: false }) });
      serveSession(openSession());
      transcribeReplies({ text: '' });
      renderConsole();
      await startListening();
      expect(shell.calls('start_system_audio')).toHaveLength(0);
      expect(screen.getByTestId('live-status')).toHaveTextContent('Hearing your microphone');
      expect(screen.getByRole('alert')).toHaveTextContent(notice);
      expect(screen.queryByRole('meter', { name: 'Call' })).toBeNull();
      say(shell, 'mic');
      await waitFor(() => expect(countSent('/transcribe')).toBe(1));
      const [form] = await transcribeForms();
      expect(form.get('voice') === null).toBe(stored !== 'stored');
    },
  );

  it('records from the microphone chosen on the dashboard', async () => {
    sessionStorage.setItem('velmo_microphone', 'USB Headset');
    const shell = desktopShell();
    serveSession(openSession());
    renderConsole();
    await startListening();
    expect(shell.calls('start_audio_capture')).toEqual([{ source: 'mic', deviceName: 'USB Headset' }]);
  });

  it('shows the shell error and stops both captures when the microphone cannot start', async () => {
    const shell = desktopShell({
      start_audio_capture: () => {
        throw 'No microphone was found. Plug one in and try again.';
      },
    });
    serveSession(openSession());
    renderConsole();
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Start listening' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'No microphone was found. Plug one in and try again.',
    );
    expect(screen.getByRole('button', { name: 'Start listening' })).toBeEnabled();
    expect(shell.calls('stop_audio_capture')).toEqual([{ source: 'mic' }, { source: 'system' }]);
    expect(shell.listeners('audio-chunk')).toBe(0);
  });

  it('on leaving, stops both captures and still transcribes the utterance in progress', async () => {
    const shell = desktopShell();
    serveSession(openSession());
    transcribeReplies({ text: '' });
    const view = renderConsole();
    await startListening();
    act(() => {
      shell.emit('audio-chunk', chunk('system', speech()));
      shell.emit('audio-chunk', chunk('system', speech()));
    });
    expect(countSent('/transcribe')).toBe(0);
    view.unmount();
    expect(shell.calls('stop_audio_capture')).toEqual([{ source: 'mic' }, { source: 'system' }]);
    await waitFor(() => expect(countSent('/transcribe')).toBe(1));
  });

  it('stops both captures when the window goes', async () => {
    const shell = desktopShell();
    serveSession(openSession());
    renderConsole();
    await startListening();
    act(() => {
      window.dispatchEvent(new Event('pagehide'));
    });
    expect(shell.calls('stop_audio_capture')).toEqual([{ source: 'mic' }, { source: 'system' }]);
    expect(shell.listeners('audio-chunk')).toBe(0);
    expect(screen.getByTestId('live-status')).toHaveTextContent('Not listening');
  });

  it('ends the session on a 409 from transcription but keeps listening until stopped', async () => {
    const shell = desktopShell();
    serveSession(openSession());
    transcribeReplies({ detail: OVER }, 409);
    renderConsole();
    await startListening();
    say(shell, 'system');
    expect(await screen.findByRole('alert')).toHaveTextContent(OVER);
    expect(screen.getByTestId('live-status')).toHaveTextContent('Ended');
    expect(screen.getByRole('button', { name: 'Stop listening' })).toBeEnabled();
    expect(shell.calls('stop_audio_capture')).toHaveLength(0);
  });
});

describe('ending while an utterance is in progress', () => {
  /**
   * The service as it behaves around a close: lines posted after it are refused with 409. The
   * transcription answers once the test releases it (or never).
   */
  function closingService() {
    const order: string[] = [];
    let closed = false;
    let release = () => {};
    serveSession(openSession());
    server.use(
      http.post(sessionPath('/transcribe'), async () => {
        order.push('transcribe');
        await new Promise<void>((done) => (release = done));
        return HttpResponse.json({ text: 'And one last thing.' });
      }),
      http.post(sessionPath('/transcript'), async ({ request }) => {
        const body = (await request.json()) as { speaker: string; text: string };
        order.push(`transcript: ${body.text}`);
        if (closed) return HttpResponse.json({ detail: OVER }, { status: 409 });
        return HttpResponse.json({ transcript: lineRecord(body.speaker, body.text) }, { status: 201 });
      }),
      http.post(sessionPath('/close'), () => {
        order.push('close');
        closed = true;
        return HttpResponse.json({ session: openSession({ closed_at: stamp() }).session });
      }),
    );
    return { order, release: () => release() };
  }

  async function endMidSentence(user: ReturnType<typeof userEvent.setup>, shell: Shell) {
    act(() => {
      shell.emit('audio-chunk', chunk('system', speech()));
      shell.emit('audio-chunk', chunk('system', speech()));
    });
    await user.click(screen.getByRole('button', { name: 'End' }));
    await user.click(screen.getByRole('button', { name: 'End and summarise' }));
  }

  it('posts the last words before the session is closed', async () => {
    const shell = desktopShell({ close_panel: () => null });
    const service = closingService();
    renderConsole();
    const user = await startListening();
    await endMidSentence(user, shell);
    await waitFor(() => expect(service.order).toEqual(['transcribe']));
    expect(screen.getByRole('button', { name: 'Ending…' })).toBeDisabled();
    service.release();
    expect(await screen.findByText('The dashboard')).toBeInTheDocument();
    expect(service.order).toEqual(['transcribe', 'transcript: And one last thing.', 'close']);
  });

  it('closes after ten seconds when the last words cannot be transcribed', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const shell = desktopShell({ close_panel: () => null });
    const service = closingService();
    renderConsole();
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    await user.click(await screen.findByRole('button', { name: 'Start listening' }));
    await screen.findByRole('button', { name: 'Stop listening' });
    await endMidSentence(user, shell);
    await waitFor(() => expect(service.order).toEqual(['transcribe']));
    await act(async () => vi.advanceTimersByTime(10_000));
    expect(await screen.findByText('The dashboard')).toBeInTheDocument();
    expect(service.order).toEqual(['transcribe', 'close']);
  });
});

describe('the desktop controls', () => {
  it('names open meeting apps until listening starts', async () => {
    desktopShell({ detect_active_meetings: () => ['Zoom', 'Microsoft Teams'] });
    serveSession(openSession());
    renderConsole();
    expect(await screen.findByRole('status')).toHaveTextContent(
      'Zoom, Microsoft Teams is open. Press Start listening when the interview begins.',
    );
    await startListening();
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('opens and closes the floating panel, follows its events and closes it on ending', async () => {
    const shell = desktopShell({ open_panel: () => null, close_panel: () => null });
    serveSession(openSession());
    server.use(http.post(sessionPath('/close'), () => HttpResponse.json({ session: openSession().session })));
    renderConsole();
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Floating panel' }));
    expect(shell.calls('open_panel')).toEqual([{ sessionId: '7' }]);
    expect(screen.getByRole('button', { name: 'Close panel' })).toHaveAttribute('aria-pressed', 'true');
    act(() => shell.emit('panel-closed'));
    expect(screen.getByRole('button', { name: 'Floating panel' })).toHaveAttribute('aria-pressed', 'false');
    act(() => shell.emit('panel-opened'));
    expect(screen.getByRole('button', { name: 'Close panel' })).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'End' }));
    await user.click(screen.getByRole('button', { name: 'End and summarise' }));
    expect(await screen.findByText('The dashboard')).toBeInTheDocument();
    expect(shell.calls('close_panel')).toHaveLength(1);
  });

  it('says what the shell says when the desktop will not keep the panel on top', async () => {
    const limit = 'This desktop does not let Velmo keep the answer panel above other windows.';
    desktopShell({ open_panel: () => limit });
    serveSession(openSession());
    renderConsole();
    await userEvent.setup().click(await screen.findByRole('button', { name: 'Floating panel' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(limit);
    expect(screen.getByRole('button', { name: 'Close panel' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('tells the panel of each new answer once, as soon as the console has it', async () => {
    const shell = desktopShell({ announce_answer: () => null });
    const earlier = answerRecord('What is a heap?', 'A tree.');
    const held = serveSession({ ...openSession(), answers: [earlier] });
    const typed = answerRecord('What is a mutex?', 'A lock.');
    server.use(
      http.post(sessionPath('/transcript'), () => {
        held.answers.unshift(typed);
        return HttpResponse.json(
          { success: true, transcript: lineRecord('interviewer', 'What is a mutex?'), answer: typed },
          { status: 201 },
        );
      }),
    );
    renderConsole();
    const user = userEvent.setup();
    await user.type(await screen.findByLabelText('Type a question'), 'What is a mutex?{Enter}');
    expect(await screen.findByText('A lock.')).toBeInTheDocument();
    await user.type(screen.getByLabelText('Type a question'), 'x');
    expect(shell.calls('announce_answer')).toEqual([
      { sessionId: '7', answer: earlier },
      { sessionId: '7', answer: typed },
    ]);
  });

  it('answers a screenshot question, or shows the capture error as the shell put it', async () => {
    let failing = true;
    const asked: Record<string, unknown>[] = [];
    desktopShell({
      capture_screen: (args) => {
        asked.push(args);
        if (failing) throw 'The screen could not be captured. Check that an X display is running.';
        return btoa('\x89PNG\r\n\x1a\n');
      },
    });
    serveSession(openSession());
    server.use(
      http.post(sessionPath('/screenshot'), () =>
        HttpResponse.json({ answer: answerRecord('Screenshot', 'Use a hash map.') }, { status: 201 }),
      ),
    );
    renderConsole();
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Screenshot' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'The screen could not be captured. Check that an X display is running.',
    );
    failing = false;
    await user.click(screen.getByRole('button', { name: 'Screenshot' }));
    expect(await screen.findByText('Use a hash map.')).toBeInTheDocument();
    expect(screen.getByText('From your screenshot')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
    const request = sent.find((r) => new URL(r.url).pathname.endsWith('/screenshot'))!;
    const form = await request.clone().formData();
    const image = form.get('image') as File;
    expect(image).toMatchObject({ name: 'screenshot.png', type: 'image/png' });
    expect(form.get('left_out_velmo')).toBe('true');
    expect(new Uint8Array(await image.arrayBuffer())[1]).toBe(0x50);
    // Both times the screen was asked for without Velmo's own windows.
    expect(asked).toEqual([{ leave_out_velmo: true }, { leave_out_velmo: true }]);
  });

  it('shows the sentence of a system that cannot hide the windows in place of the switch', async () => {
    const cannot = 'This system cannot keep Velmo’s windows out of screen sharing.';
    localStorage.setItem('velmo_hidden', 'off');
    desktopShell({
      set_hidden: ({ hidden }) => {
        if (hidden) throw cannot;
        return false;
      },
    });
    serveSession(openSession());
    renderConsole();
    const user = userEvent.setup();
    const toggle = await screen.findByRole('switch', { name: 'Hidden from screen share' });
    expect(toggle).not.toBeChecked();
    await user.click(toggle);
    expect(await screen.findByRole('alert')).toHaveTextContent(cannot);
    expect(screen.queryByRole('switch', { name: 'Hidden from screen share' })).toBeNull();
    expect(screen.getAllByText(cannot)).toHaveLength(2);
  });
});

describe('the speech model in the desktop app', () => {
  const downloading = (percent: number) => ({
    ...READY_MODEL,
    state: 'downloading',
    percent,
    sentence: `Downloading the speech model: ${percent} %`,
  });

  it('says how far the download is, holds what was heard for it and writes it down once it is there', async () => {
    const shell = desktopShell({ audio_setup: () => ({ system_audio: false }) });
    serveSession(openSession());
    const service = { model: downloading(45) };
    server.use(
      http.get(SPEECH_MODEL, () => HttpResponse.json(service.model)),
      http.post(sessionPath('/transcribe'), () =>
        service.model.state === 'ready'
          ? HttpResponse.json({ text: 'What is a mutex?' })
          : HttpResponse.json(
              {
                detail: `${service.model.sentence}. Velmo writes down what was said once it is there.`,
                model: service.model,
              },
              { status: 503, headers: { 'Retry-After': '5' } },
            ),
      ),
    );
    postedLines();
    renderConsole();
    expect(
      await screen.findByText(
        'Downloading the speech model: 45 %. Velmo writes down what was said once it is there; typed questions work now.',
      ),
    ).toBeInTheDocument();

    await startListening();
    say(shell, 'mic');
    expect(
      await screen.findByText(
        '1 line waits for the speech model (Downloading the speech model: 45 %). Velmo writes it down once it is there.',
      ),
    ).toBeInTheDocument();
    // The waiting line says the model's state itself, and follows it.
    expect(screen.queryByText(/typed questions work now/)).toBeNull();
    service.model = downloading(80);
    expect(
      await screen.findByText(
        /^1 line waits for the speech model \(Downloading the speech model: 80 %\)/,
        {},
        { timeout: 4000 },
      ),
    ).toBeInTheDocument();

    service.model = { ...READY_MODEL };
    expect(await screen.findByText('What is a mutex?', {}, { timeout: 4000 })).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByText(/speech model/)).toBeNull(), { timeout: 4000 });
  });

  it.each([
    [
      'Japanese',
      'ja',
      'Velmo hears Japanese less reliably than English. Check the lines it writes, and type a question it missed.',
    ],
    [
      'Finnish',
      'fi',
      "Velmo cannot write down Finnish. Type the interviewer's questions into the box, or choose English as the interview language.",
    ],
  ])('says once, by the conversation, what an interview in %s means', async (_, language, note) => {
    desktopShell();
    serveSession(openSession({ language }));
    renderConsole();
    const conversation = within(await screen.findByRole('region', { name: 'Conversation' }));
    expect(await conversation.findByRole('note')).toHaveTextContent(note);
    expect(screen.getAllByText(note)).toHaveLength(1);
  });

  it('shows the sentence a transcription brings along', async () => {
    const shell = desktopShell({ audio_setup: () => ({ system_audio: false }) });
    serveSession(openSession());
    const detail = 'The recording was cut off. Move closer to the microphone.';
    transcribeReplies({ text: '', detail });
    renderConsole();
    await startListening();
    say(shell, 'mic');
    await waitFor(() => expect(screen.getByRole('alert')).toHaveTextContent(detail));
  });
});
