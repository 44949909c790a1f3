import { fireEvent, screen, within } from '@testing-library/react';
import { HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { hush, readWav, speech } from '../../shared/audio/testSignals';
import { loadVoiceSample, VOICE_SAMPLE_KEY } from '../../shared/audio/voiceSample';
import { applyCaptureHidden } from '../../shared/captureHidden';
import {
  advance,
  eventually,
  chunkOf,
  handTimers,
  renderCard,
  soundShell,
  soundTestService,
  timeline,
} from './soundCheckHarness';

const MIC_TEXT = 'hello this is my microphone';
const CALL_TEXT = 'tell me about your last project';

const row = (name: string) => within(screen.getByRole('group', { name }));
const micRow = () => row('Your microphone');
const callRow = () => row('The call (interviewer)');
const button = () => screen.getByRole('button', { name: /^(Test|Listening… \d+|Checking…)$/ });

async function startCheck() {
  fireEvent.click(screen.getByRole('button', { name: 'Test' }));
  await eventually(() => screen.getByRole('button', { name: 'Listening… 10' }));
}

const loudSamples = (samples: Float32Array) => samples.filter((v) => Math.abs(v) > 0.5).length;

beforeEach(handTimers);
afterEach(() => {
  vi.useRealTimers();
});

describe('the sound check in the desktop app', () => {
  it('records both sources, sends both at once, shows what was heard and keeps only the user for the voice sample', async () => {
    const shell = soundShell();
    const service = soundTestService({ 'mic.wav': MIC_TEXT, 'call.wav': CALL_TEXT }, { together: true });
    renderCard({ language: 'de' });
    expect(
      screen.getByText('Talk for a few seconds, then play a video with speech. Takes 10 seconds. Free.'),
    ).toBeInTheDocument();
    await startCheck();
    expect(shell.calls('start_audio_capture')).toEqual([{ source: 'test-mic' }]);
    expect(shell.calls('start_system_audio')).toHaveLength(1);

    const at = timeline();
    const mic = (samples: Float32Array) => shell.emit('audio-chunk', chunkOf('test-mic', samples));
    const call = (samples: Float32Array) => shell.emit('audio-chunk', chunkOf('system', samples, 48000));

    // 0.5–2 s: the user talks while the call is quiet; the meters wait for their refresh.
    await at(500);
    mic(speech());
    expect(micRow().getByText('Quiet')).toBeInTheDocument();
    await at(700);
    expect(micRow().getByText('Hearing sound')).toBeInTheDocument();
    expect(micRow().getByRole('meter')).toHaveAttribute('aria-valuenow', '70');
    for (const ms of [1000, 1500, 2000]) {
      await at(ms);
      mic(speech());
    }
    // 2.5 s: the call speaks and the microphone picks it up, louder than the user, at once,
    // 500 ms after and exactly 800 ms after.
    await at(2500);
    call(speech());
    mic(speech(0.3));
    shell.emit('audio-chunk', { ...chunkOf('mic', speech(0.5)) }); // the live console's, not the check's
    shell.emit('audio-chunk', { source: 'test-mic', rate: 16000 }); // no samples
    await at(2700);
    expect(callRow().getByText('Hearing sound')).toBeInTheDocument();
    await at(3000);
    mic(speech(0.3));
    await at(3300);
    mic(speech(0.3));
    // From 1 ms later the call has been quiet for more than 800 ms: the user again, four chunks.
    for (const ms of [3301, 3801, 4301, 4801]) {
      await at(ms);
      mic(speech());
    }
    // Then both sources quiet until the end.
    for (let ms = 5000; ms < 10_000; ms += 500) {
      await at(ms);
      mic(hush());
      call(hush());
    }
    await at(10_000);

    expect(await eventually(() => micRow().getByText(`Velmo heard: “${MIC_TEXT}”`))).toBeInTheDocument();
    expect(callRow().getByText(`Velmo heard: “${CALL_TEXT}”`)).toBeInTheDocument();
    expect(button()).toHaveTextContent('Test');
    expect(
      screen.getByText(
        'Velmo saved your voice. It can now tell you apart from the interviewer, even with one microphone.',
      ),
    ).toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();

    // The recordings: every chunk of its source, at its source's rate, in the card's language.
    const micWav = readWav(service.file('mic.wav')!.bytes);
    const callWav = readWav(service.file('call.wav')!.bytes);
    expect(micWav.rate).toBe(16000);
    expect(micWav.samples.length).toBe((4 + 3 + 4 + 10) * 8000);
    expect(callWav.rate).toBe(48000);
    expect(callWav.samples.length).toBe(11 * 8000);
    expect(service.file('mic.wav')!.language).toBe('de');

    // The voice sample holds the user's eight chunks (raised to 0.9) and none of the echo: with
    // any echo chunk in it, the user's speech would be raised less and fewer samples be loud.
    const voice = readWav(new Uint8Array(await loadVoiceSample()!.arrayBuffer()));
    expect(loudSamples(voice.samples)).toBe(8 * 8000);

    // Capture stopped, nothing listens any more; meters back at rest.
    expect(shell.calls('stop_audio_capture')).toEqual(
      expect.arrayContaining([{ source: 'test-mic' }, { source: 'system' }]),
    );
    expect(shell.listeners('audio-chunk')).toBe(0);
    expect(micRow().getByText('Quiet')).toBeInTheDocument();
    expect(callRow().getByRole('meter')).toHaveAttribute('aria-valuenow', '0');
  });

  it('tests the microphone alone when the call cannot be heard, and names the reason', async () => {
    const shell = soundShell({
      start_system_audio: () => {
        throw 'No output device was found.';
      },
    });
    soundTestService({ 'mic.wav': MIC_TEXT, 'call.wav': CALL_TEXT });
    renderCard();
    await startCheck();
    for (let at = 500; at <= 10_000; at += 500) {
      await advance(500);
      shell.emit('audio-chunk', chunkOf('test-mic', speech()));
    }
    expect(await eventually(() => micRow().getByText(`Velmo heard: “${MIC_TEXT}”`))).toBeInTheDocument();
    expect(callRow().getByText('No words heard. Check the device and try again.')).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent(
      /^Velmo could not hear the call \(No output device was found\.\)\. Your microphone was still tested\.$/,
    );
  });

  it.each([
    [
      'a lost connection for the microphone',
      { 'mic.wav': () => HttpResponse.error(), 'call.wav': CALL_TEXT },
      'Microphone: No internet connection. Check it and try again.',
    ],
    [
      'a recording the service refuses, and one too large',
      {
        'mic.wav': () => HttpResponse.json({ detail: 'The recording could not be read.' }, { status: 422 }),
        'call.wav': () => HttpResponse.json({ detail: 'Payload too large' }, { status: 413 }),
      },
      'Microphone: The recording could not be read. The call: The recording was too long. Try again.',
    ],
  ])('names %s in the alert and shows no words for it', async (_, replies, alert) => {
    const shell = soundShell();
    soundTestService(replies);
    renderCard();
    await startCheck();
    for (let at = 500; at <= 10_000; at += 500) {
      await advance(500);
      shell.emit('audio-chunk', chunkOf('test-mic', speech()));
      shell.emit('audio-chunk', chunkOf('system', speech()));
    }
    expect(await eventually(() => screen.getByRole('alert'))).toHaveTextContent(alert);
    expect(micRow().getByText('No words heard. Check the device and try again.')).toBeInTheDocument();
    expect(localStorage.getItem(VOICE_SAMPLE_KEY)).toBeNull();
  });

  it.each([
    ['no stored sample', false, 'short'],
    ['a stored sample', true, 'saved'],
  ])(
    'when the service hears no words from the microphone, with %s, cuts no sample and the line is %s',
    async (_, stored, status) => {
      if (stored) localStorage.setItem(VOICE_SAMPLE_KEY, 'UklGRg==');
      const lines = {
        short:
          'Talk for at least 3 seconds so Velmo learns your voice and can tell you apart from the interviewer.',
        saved: 'Velmo knows your voice. Run the check again to update it.',
      };
      const shell = soundShell();
      soundTestService({ 'mic.wav': '', 'call.wav': CALL_TEXT });
      renderCard();
      if (stored) expect(screen.getByText(lines.saved)).toBeInTheDocument();
      await startCheck();
      for (let at = 500; at <= 10_000; at += 500) {
        await advance(500);
        shell.emit('audio-chunk', chunkOf('test-mic', speech()));
      }
      expect(
        await eventually(() => micRow().getByText('No words heard. Check the device and try again.')),
      ).toBeInTheDocument();
      expect(screen.getByText(lines[status as 'short' | 'saved'])).toBeInTheDocument();
      expect(localStorage.getItem(VOICE_SAMPLE_KEY)).toBe(stored ? 'UklGRg==' : null);
    },
  );

  it("without the call's sound tests the microphone alone and never starts the call", async () => {
    const shell = soundShell();
    const service = soundTestService({ 'mic.wav': MIC_TEXT });
    renderCard({ systemAudio: false });
    expect(screen.getByText('Talk for a few seconds. Takes 10 seconds. Free.')).toBeInTheDocument();
    expect(screen.getAllByRole('meter')).toHaveLength(1);
    await startCheck();
    for (let at = 500; at <= 10_000; at += 500) {
      await advance(500);
      shell.emit('audio-chunk', chunkOf('test-mic', speech()));
    }
    expect(await eventually(() => micRow().getByText(`Velmo heard: “${MIC_TEXT}”`))).toBeInTheDocument();
    expect(shell.calls('start_system_audio')).toHaveLength(0);
    expect(service.received.map((r) => r.file)).not.toContain('call.wav');
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  it('ends with the reason when the microphone cannot start, and leaves nothing running', async () => {
    const shell = soundShell({
      start_audio_capture: () => {
        throw 'The microphone could not be opened: no sound server is running.';
      },
    });
    const service = soundTestService({});
    renderCard();
    fireEvent.click(screen.getByRole('button', { name: 'Test' }));
    expect(await eventually(() => screen.getByRole('alert'))).toHaveTextContent(
      'The microphone could not be opened: no sound server is running.',
    );
    expect(button()).toHaveTextContent('Test');
    expect(shell.calls('start_system_audio')).toHaveLength(0);
    expect(shell.calls('stop_audio_capture')).toEqual(
      expect.arrayContaining([{ source: 'test-mic' }, { source: 'system' }]),
    );
    expect(shell.listeners('audio-chunk')).toBe(0);
    expect(service.received).toHaveLength(0);
  });

  it('says so when the sound server stops sending during the check', async () => {
    const shell = soundShell();
    soundTestService({ 'mic.wav': MIC_TEXT, 'call.wav': CALL_TEXT });
    renderCard();
    await startCheck();
    for (let at = 500; at <= 4000; at += 500) {
      await advance(500);
      shell.emit('audio-chunk', chunkOf('test-mic', speech()));
      shell.emit('audio-chunk', chunkOf('system', speech()));
    }
    await advance(6000);
    expect(await eventually(() => screen.getByRole('alert'))).toHaveTextContent(
      /^No sound came from your microphone at the end of the check\..*No sound came from the call at the end of the check\./,
    );
  });

  it('stops the captures and drops its listener when the card leaves mid-check', async () => {
    const shell = soundShell();
    const service = soundTestService({});
    const { unmount } = renderCard();
    await startCheck();
    await advance(500);
    shell.emit('audio-chunk', chunkOf('test-mic', speech()));
    unmount();
    expect(shell.calls('stop_audio_capture')).toEqual(
      expect.arrayContaining([{ source: 'test-mic' }, { source: 'system' }]),
    );
    expect(shell.listeners('audio-chunk')).toBe(0);
    await advance(12_000);
    expect(service.received).toHaveLength(0);
  });

  it('follows with the ready check: echo, the screen as a meeting app shares it, language and speed', async () => {
    const cannotHide =
      "This system cannot keep Velmo's windows out of screen sharing, so anyone who sees your shared screen can see them. Share a single window or another screen instead of your whole screen.";
    const shell = soundShell({
      set_hidden: () => {
        throw cannotHide;
      },
    });
    await applyCaptureHidden(true).catch(() => {});
    // The microphone hears the call's own words: the interviewer would be heard twice.
    soundTestService({ 'mic.wav': CALL_TEXT, 'call.wav': CALL_TEXT, 'sentence.wav': CALL_TEXT });
    renderCard({ language: 'de' });
    await startCheck();
    const at = timeline();
    for (let ms = 500; ms < 10_000; ms += 500) {
      await at(ms);
      // A sentence, then a pause long enough to end it.
      const speaking = ms <= 3000;
      shell.emit('audio-chunk', chunkOf('test-mic', speaking ? speech() : hush()));
      shell.emit('audio-chunk', chunkOf('system', speaking ? speech() : hush()));
    }
    await at(10_000);

    const ready = within(await eventually(() => screen.getByRole('region', { name: 'Ready check' })));
    const topic = (name: string) =>
      ready.getAllByRole('listitem').find((item) => item.dataset.topic === name);
    expect(topic('echo')).toHaveTextContent(/Check this.*will be heard twice\. Wear headphones/);
    expect(topic('language')).toHaveTextContent(/^Check this Velmo cannot write down German\./);
    expect(topic('speed')).toHaveTextContent(/^Ready One sentence (of yours|from the call) took \d+\.\d s/);
    await eventually(() => expect(topic('screen')).toHaveTextContent(cannotHide));
    expect(ready.getByRole('img', { name: 'Your screen as a meeting app shares it' })).toHaveAttribute(
      'src',
      'data:image/png;base64,iVBORw0KGgo=',
    );
  });
});
