import { fireEvent, screen } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { VOICE_SAMPLE_KEY } from '../../shared/audio/voiceSample';
import { READY_MODEL, server, SPEECH_MODEL } from '../../test/server';
import {
  advance,
  browserMicrophone,
  eventually,
  handTimers,
  renderCard,
  soundTestService,
  timeline,
} from './soundCheckHarness';

beforeEach(handTimers);
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  Reflect.deleteProperty(navigator, 'mediaDevices');
});

describe('the sound check in a browser', () => {
  it('tests the microphone alone through the browser and shows what was heard', async () => {
    // A voice sample stored by the desktop app earlier is no business of the browser's card.
    localStorage.setItem(VOICE_SAMPLE_KEY, 'UklGRg==');
    const microphone = browserMicrophone({ level: 0.05 });
    const service = soundTestService({ 'mic.webm': 'hello from the browser' });
    renderCard({ language: 'fr', systemAudio: true });
    expect(screen.getByText('Talk for a few seconds. Takes 10 seconds. Free.')).toBeInTheDocument();
    expect(screen.getAllByRole('meter')).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: 'Test' }));
    await eventually(() => screen.getByRole('button', { name: 'Listening… 10' }));
    const at = timeline();
    await at(200);
    // min(1, 8 × 0.05) = 0.4.
    expect(screen.getByRole('meter')).toHaveAttribute('aria-valuenow', '40');
    expect(screen.getByText('Hearing sound')).toBeInTheDocument();
    await at(10_000);

    expect(
      await eventually(() => screen.getByText('Velmo heard: “hello from the browser”')),
    ).toBeInTheDocument();
    expect(service.received).toEqual([
      expect.objectContaining({ file: 'mic.webm', type: 'audio/webm;codecs=opus', language: 'fr' }),
    ]);
    expect(microphone.track.stop).toHaveBeenCalled();
    expect(microphone.close).toHaveBeenCalled();
    expect(screen.getByRole('meter')).toHaveAttribute('aria-valuenow', '0');
    expect(screen.queryByText(/your voice/)).not.toBeInTheDocument();
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();
  });

  it.each([
    [
      'NotAllowedError',
      "Velmo may not use the microphone. Allow it for this site in the browser's address bar, then press Test again.",
    ],
    ['NotFoundError', 'No microphone was found. Plug one in, then press Test again.'],
  ])('says what to do when the browser refuses the microphone with %s', async (refuse, sentence) => {
    browserMicrophone({ refuse });
    const service = soundTestService({});
    renderCard();
    fireEvent.click(screen.getByRole('button', { name: 'Test' }));
    expect(await eventually(() => screen.getByRole('alert'))).toHaveTextContent(sentence);
    expect(screen.getByRole('button', { name: 'Test' })).toBeEnabled();
    expect(service.received).toHaveLength(0);
  });

  it('stops the microphone when the card leaves mid-check', async () => {
    const microphone = browserMicrophone();
    const service = soundTestService({});
    const { unmount } = renderCard();
    fireEvent.click(screen.getByRole('button', { name: 'Test' }));
    await eventually(() => screen.getByRole('button', { name: 'Listening… 10' }));
    unmount();
    expect(microphone.track.stop).toHaveBeenCalled();
    expect(microphone.close).toHaveBeenCalled();
    await timeline()(12_000);
    expect(service.received).toHaveLength(0);
  });
});

describe('the sound check and the speech model', () => {
  const DETAIL =
    "Velmo cannot write down Finnish. Type the interviewer's questions into the box, or choose English as the interview language.";

  it('says how far the download is, follows it, and tells why a check meanwhile heard nothing', async () => {
    const model = { state: 'downloading', percent: 45 };
    server.use(
      http.get(SPEECH_MODEL, () =>
        HttpResponse.json({
          ...READY_MODEL,
          ...model,
          sentence: model.state === 'ready' ? '' : `Downloading the speech model: ${model.percent} %`,
        }),
      ),
    );
    browserMicrophone();
    const refusal = 'Downloading the speech model: 60 %. Velmo writes down what was said once it is there.';
    soundTestService({
      'mic.webm': () =>
        HttpResponse.json(
          { detail: refusal, model: { ...READY_MODEL, state: 'downloading', percent: 60 } },
          { status: 503, headers: { 'Retry-After': '5' } },
        ),
    });
    renderCard();
    const note =
      'Downloading the speech model: 45 %. The check hears words once it is there; the meters work now.';
    expect(await eventually(() => screen.getByText(note))).toBeInTheDocument();

    model.percent = 60;
    await advance(2000);
    expect(
      await eventually(() => screen.getByText(/^Downloading the speech model: 60 %\./)),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Test' }));
    await eventually(() => screen.getByRole('button', { name: 'Listening… 10' }));
    await timeline()(10_000);
    expect(await eventually(() => screen.getByRole('alert'))).toHaveTextContent(refusal);

    model.state = 'ready';
    await advance(2000);
    await eventually(() =>
      expect(screen.queryByText(/Downloading the speech model: 60 %\. The check/)).toBeNull(),
    );
  });

  it("says the service's sentence in place of no words heard", async () => {
    browserMicrophone();
    soundTestService({
      'mic.webm': () => HttpResponse.json({ text: '', detail: DETAIL, languages: ['en'], supported: ['en'] }),
    });
    renderCard({ language: 'fi' });
    fireEvent.click(screen.getByRole('button', { name: 'Test' }));
    await eventually(() => screen.getByRole('button', { name: 'Listening… 10' }));
    await timeline()(10_000);
    expect(await eventually(() => screen.getByText(DETAIL))).toBeInTheDocument();
    expect(screen.queryByText('No words heard. Check the device and try again.')).toBeNull();
  });
});
