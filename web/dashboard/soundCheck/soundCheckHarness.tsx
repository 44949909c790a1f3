// Test helpers for the sound check: the service's sound test on the mock network, a desktop
// shell whose "audio-chunk" events the test sends, and a clock the test moves by hand.
import { render } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import { vi } from 'vitest';

import { pcmOf } from '../../shared/audio/testSignals';
import { advance } from '../../test/clock';
import { api, server } from '../../test/server';
import { fakeShell } from '../../test/shell';
import { storeTokens } from '../../test/tokens';
import { SoundCheckCard } from './SoundCheckCard';

export { advance, eventually, handTimers } from '../../test/clock';

export const SOUND_TEST = api('/api/v1/velmo/console/sound-test');

/** What the service does with one recording, by its file name: a text, or a response to send. */
export type Reply = string | (() => Response);

export interface Received {
  file: string;
  type: string;
  language: string;
  bytes: Uint8Array;
}

/**
 * The service's sound test: answers each recording by its file name ("mic.wav", "call.wav",
 * "sentence.wav", "mic.webm") and keeps what it received. With `together`, the check's two
 * recordings are held until both have arrived, so a check that sends one after the other hangs.
 */
export function soundTestService(replies: Record<string, Reply>, { together = false } = {}) {
  const received: Received[] = [];
  let bothArrived = () => {};
  const both = new Promise<void>((done) => {
    bothArrived = done;
  });
  server.use(
    http.post(SOUND_TEST, async ({ request }) => {
      const form = await request.formData();
      const audio = form.get('audio') as File;
      const file = audio.name;
      received.push({
        file,
        type: audio.type,
        language: String(form.get('language')),
        bytes: new Uint8Array(await audio.arrayBuffer()),
      });
      if (together && (file === 'mic.wav' || file === 'call.wav')) {
        if (received.filter((r) => r.file === 'mic.wav' || r.file === 'call.wav').length === 2) bothArrived();
        await both;
      }
      const reply = replies[file] ?? '';
      return typeof reply === 'string'
        ? HttpResponse.json({ text: ` ${reply} `, languages: ['en'] })
        : reply();
    }),
  );
  return { received, file: (name: string) => received.find((r) => r.file === name) };
}

/** The desktop shell with working captures; `commands` replaces any of them. */
export function soundShell(commands: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  return fakeShell({
    start_audio_capture: () => 'Recording',
    start_system_audio: () => 'Recording the call',
    stop_audio_capture: () => 'Stopped',
    capture_screen: () => 'iVBORw0KGgo=',
    is_hidden: () => false,
    ...commands,
  });
}

export type SoundShell = ReturnType<typeof soundShell>;

/** One "audio-chunk" payload as the shell sends it. */
export const chunkOf = (source: string, samples: Float32Array, rate = 16000) => ({
  source,
  rate,
  pcm: pcmOf(samples),
});

/** Moves the clock to `ms` after the first call (the start of the countdown), one step at a time. */
export function timeline() {
  let now = 0;
  return async (ms: number) => {
    await advance(ms - now);
    now = ms;
  };
}

/**
 * The browser's microphone, analyser and media recorder: the analyser's block holds `level`
 * everywhere (so its RMS is `level`), the recorder hands over one part of `recorded` on stop.
 * With `refuse`, the browser refuses the microphone with a failure of that name.
 */
export function browserMicrophone({ level = 0.05, refuse = '', type = 'audio/webm;codecs=opus' } = {}) {
  const track = { stop: vi.fn() };
  const close = vi.fn(async () => {});
  class FakeAudioContext {
    close = close;
    createAnalyser() {
      return { fftSize: 2048, getFloatTimeDomainData: (block: Float32Array) => block.fill(level) };
    }
    createMediaStreamSource() {
      return { connect: () => {} };
    }
  }
  class FakeMediaRecorder extends EventTarget {
    state = 'inactive';
    mimeType = type;
    start() {
      this.state = 'recording';
    }
    stop() {
      this.state = 'inactive';
      this.dispatchEvent(
        Object.assign(new Event('dataavailable'), { data: new Blob(['recorded'], { type }) }),
      );
      this.dispatchEvent(new Event('stop'));
    }
  }
  vi.stubGlobal('AudioContext', FakeAudioContext);
  vi.stubGlobal('MediaRecorder', FakeMediaRecorder);
  const getUserMedia = vi.fn(async () => {
    if (refuse) throw new DOMException('The request is not allowed.', refuse);
    return { getTracks: () => [track] };
  });
  Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: { getUserMedia } });
  return { track, close, getUserMedia };
}

export function renderCard(props: { language?: string; systemAudio?: boolean } = {}) {
  storeTokens();
  return render(<SoundCheckCard language={props.language ?? 'en'} systemAudio={props.systemAudio ?? true} />);
}
