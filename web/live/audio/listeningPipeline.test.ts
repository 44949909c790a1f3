import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeShell } from '../../test/shell';
import { createListeningPipeline, type Speaker, startListeningPipeline } from './listeningPipeline';
import { chunk, handClock, hush, pcmOf, readWav, speech } from '../../shared/audio/testSignals';
import { saveVoiceSample } from '../../shared/audio/voiceSample';

interface Heard {
  speaker: Speaker;
  voice: Blob | undefined;
  timing: { start: number; end: number };
  seconds: number;
}

function pipeline(systemAudio: boolean, extra: { voiceSample?: Blob | null } = {}) {
  const clock = handClock();
  const heard: Promise<Heard>[] = [];
  const onLevels = vi.fn();
  const listening = createListeningPipeline({
    systemAudio,
    now: clock.now,
    onLevels,
    ...extra,
    consume: (wav, speaker, voice, timing) =>
      heard.push(
        wav.arrayBuffer().then((buffer) => {
          const { rate, samples } = readWav(new Uint8Array(buffer));
          return { speaker, voice, timing, seconds: samples.length / rate };
        }),
      ),
  });
  const send = (source: string, samples: Float32Array, rate: number | undefined = 16000) =>
    listening.handleChunk({ source, rate, pcm: pcmOf(samples) });
  return { listening, heard: () => Promise.all(heard), clock, send, onLevels };
}

afterEach(() => vi.useRealTimers());

describe('listening pipeline', () => {
  it('hands the call to transcription as the interviewer at the chunk rate', async () => {
    const { send, heard } = pipeline(true);
    for (const samples of [hush(), speech(), hush(), hush(), hush()]) send('system', samples, undefined);
    const [one] = await heard();
    expect([one.speaker, one.voice, one.seconds]).toEqual(['interviewer', undefined, 2.5]);
  });

  // The microphone speaks 1000 ms; the call spoke just before, in a chunk of 500 or 499 ms.
  it.each([
    ['drops', 8000, []],
    ['keeps as the user', 7984, ['user']],
  ])(
    '%s a microphone utterance overlapping the call by %i samples of 16000 per second',
    async (_, callChunk, speakers) => {
      const { send, heard, clock, listening } = pipeline(true);
      clock.at += 500;
      send('system', speech().subarray(0, callChunk));
      send('mic', speech());
      clock.at += 500;
      send('system', hush());
      send('mic', speech());
      listening.flush();
      expect((await heard()).filter((h) => h.speaker !== 'interviewer').map((h) => h.speaker)).toEqual(
        speakers,
      );
    },
  );

  it('without the call, sends the microphone as the interviewer with the stored voice sample', async () => {
    await saveVoiceSample(new Blob(['RIFF voice']));
    const { send, heard, listening } = pipeline(false);
    send('mic', speech());
    listening.flush();
    const [one] = await heard();
    expect(one.speaker).toBe('interviewer');
    expect(await one.voice!.text()).toBe('RIFF voice');

    const { send: sendBare, heard: heardBare, listening: bare } = pipeline(false, { voiceSample: null });
    sendBare('mic', speech());
    bare.flush();
    expect((await heardBare())[0].voice).toBeUndefined();
  });

  it('drops chunks of other sources, undecodable and empty ones', async () => {
    const { listening, heard } = pipeline(true);
    for (const payload of [
      { source: 'test-mic', rate: 16000, pcm: pcmOf(speech()) },
      { source: 'mic', rate: 16000, pcm: '***' },
      { source: 'mic', rate: 16000, pcm: '' },
      { source: 'mic', rate: 16000 },
    ]) {
      listening.handleChunk(payload);
    }
    listening.flush();
    expect(await heard()).toEqual([]);
    expect(listening.levels()).toEqual({ mic: 0, system: 0 });
  });

  it('shows levels at most once per 200 ms, all latest levels at once', () => {
    vi.useFakeTimers();
    const { send, onLevels, listening } = pipeline(true);
    send('mic', chunk(0, 0, 0.04));
    send('system', chunk(0, 0, 0.01));
    send('mic', chunk(0, 0, 0.09));
    expect(onLevels).not.toHaveBeenCalled();
    vi.advanceTimersByTime(200);
    expect(onLevels).toHaveBeenCalledTimes(1);
    expect(onLevels).toHaveBeenLastCalledWith({
      mic: expect.closeTo(Math.sqrt(0.09) * 2.2, 3),
      system: expect.closeTo(Math.sqrt(0.01) * 2.2, 3),
    });
    vi.advanceTimersByTime(1000);
    expect(onLevels).toHaveBeenCalledTimes(1);
    send('mic', hush());
    listening.flush(); // stopping cancels the pending refresh
    vi.advanceTimersByTime(1000);
    expect(onLevels).toHaveBeenCalledTimes(1);
  });

  it('listens to the shell and, on stop, unsubscribes before delivering the utterance in progress', async () => {
    const shell = fakeShell();
    const unlisten = vi.fn();
    shell.listen.mockImplementation(() => unlisten);
    const speakers: Speaker[] = [];
    const { stop } = startListeningPipeline({
      systemAudio: true,
      consume: (_, speaker) => speakers.push(speaker),
    });
    const [[event, handler]] = shell.listen.mock.calls as unknown as [string, (payload: unknown) => void][];
    expect(event).toBe('audio-chunk');
    handler({ source: 'system', rate: 16000, pcm: pcmOf(speech()) });
    expect(speakers).toEqual([]);
    stop();
    expect(unlisten).toHaveBeenCalledTimes(1);
    expect(speakers).toEqual(['interviewer']);
  });
});

describe('early transcription', () => {
  /** A pipeline on the call whose early transcriptions the test settles by hand. */
  function earlyPipeline(systemAudio = true) {
    const clock = handClock();
    const started: { seconds: Promise<number>; speaker: Speaker; settle: () => void }[] = [];
    const closed: { early: unknown; speaker: Speaker }[] = [];
    const listening = createListeningPipeline({
      systemAudio,
      now: clock.now,
      voiceSample: null,
      transcribeEarly: (wav, speaker) => {
        let settle = () => {};
        const result = new Promise<{ speaker: string; text: string }[]>((done) => {
          settle = () => done([{ speaker, text: 'Early words?' }]);
        });
        const seconds = wav.arrayBuffer().then((buffer) => {
          const { rate, samples } = readWav(new Uint8Array(buffer));
          return samples.length / rate;
        });
        started.push({ seconds, speaker, settle });
        return result;
      },
      consume: (_wav, speaker, _voice, _timing, early) => closed.push({ early, speaker }),
    });
    const send = (source: string, ...chunks: Float32Array[]) => {
      for (const samples of chunks) {
        clock.at += 500;
        listening.handleChunk({ source, rate: 16000, pcm: pcmOf(samples) });
      }
    };
    /** A chunk of `source` at the same moment as the last one of the other source. */
    const alongside = (source: string, samples: Float32Array) =>
      listening.handleChunk({ source, rate: 16000, pcm: pcmOf(samples) });
    return { started, closed, send, alongside };
  }

  it('starts at the first quiet chunk and is used when the pause then closes the utterance', async () => {
    const { started, closed, send } = earlyPipeline();
    send('system', hush(), speech(), speech());
    expect(started).toHaveLength(0);
    send('system', hush());
    expect(started).toHaveLength(1);
    // Lead-in, the speech and the first quiet chunk: what the closed utterance holds but its tail.
    expect(await started[0].seconds).toBe(2);
    send('system', hush());
    expect(closed).toHaveLength(0);
    send('system', hush());
    expect(closed).toHaveLength(1);
    started[0].settle();
    await expect(closed[0].early).resolves.toEqual([{ speaker: 'interviewer', text: 'Early words?' }]);
  });

  it('is dropped when speech resumes, and one per source runs at a time', () => {
    const { started, closed, send } = earlyPipeline();
    send('system', hush(), speech(), hush());
    expect(started).toHaveLength(1);
    // The speaker goes on: the early result no longer matches the utterance.
    send('system', speech(), hush());
    expect(started).toHaveLength(1); // the first one has not answered yet
    send('system', hush(), hush());
    expect(closed).toEqual([{ early: undefined, speaker: 'interviewer' }]);

    // The microphone has a request of its own beside the call's.
    send('mic', hush(), speech(), hush());
    expect(started.map((s) => s.speaker)).toEqual(['interviewer', 'user']);
  });

  it('starts again for the next utterance once the earlier request has answered', async () => {
    const { started, closed, send } = earlyPipeline();
    send('system', speech(), hush(), speech(), hush(), hush(), hush());
    started[0].settle();
    await Promise.resolve();
    send('system', speech(), hush());
    expect(started).toHaveLength(2);
    send('system', hush(), hush());
    expect(closed[1].early).toBeInstanceOf(Promise);
  });

  it('leaves an utterance with too little speech, or echo of the call, alone', () => {
    const short = earlyPipeline();
    short.send('system', chunk(6), hush()); // 120 ms of speech
    expect(short.started).toHaveLength(0);

    const echo = earlyPipeline();
    echo.send('system', speech());
    echo.alongside('mic', speech());
    echo.send('system', hush());
    echo.alongside('mic', hush()); // the microphone heard the call's speech through the speakers
    expect(echo.started.map((s) => s.speaker)).toEqual(['interviewer']);
  });
});
