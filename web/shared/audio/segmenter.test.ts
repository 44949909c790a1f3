import { describe, expect, it } from 'vitest';

import { analyseFrames, chunkLevel, decodeChunkSamples, rms } from './chunkAudio';
import { chunk, CHUNK, frames, handClock, hush, pcmOf, RATE, speech } from './testSignals';
import { type UtteranceTiming, UtteranceSegmenter } from './UtteranceSegmenter';

function segmenter() {
  const clock = handClock();
  const heard: { samples: Float32Array; rate: number; timing: UtteranceTiming }[] = [];
  const cutter = new UtteranceSegmenter((samples, rate, timing) => heard.push({ samples, rate, timing }), {
    now: clock.now,
  });
  const push = (samples: Float32Array) => {
    clock.at += (samples.length / RATE) * 1000;
    cutter.push(samples, RATE);
  };
  return { cutter, heard, clock, push };
}

describe('chunk decoding and levels', () => {
  it.each([
    ['lowest and highest values', { pcm: btoa('\x00\x80\xff\x7f') }, [-1, 32767 / 32768]],
    ['an odd last byte is ignored', { pcm: btoa('\x01\x00\x05') }, [1 / 32768]],
    ['float samples as they are', { samples: [0.5, -2] }, [0.5, -2]],
    ['empty pcm', { pcm: '' }, []],
  ])('%s', (_, payload, expected) => {
    expect(Array.from(decodeChunkSamples(payload)!)).toEqual(expected);
  });

  it.each([
    ['nothing', undefined],
    ['neither pcm nor samples', { source: 'mic', rate: 16000 }],
    ['text that is not Base64', { pcm: 'not base64!' }],
    ['padding in the middle', { pcm: 'AA==AAAA' }],
    ['a stray character in a whole group', { pcm: '!AAAAAAA' }],
    ['a character beyond ASCII', { pcm: 'AAAé' }],
  ])('gives nothing for %s', (_, payload) => {
    expect(decodeChunkSamples(payload)).toBeNull();
  });

  it('reads what the shell writes', () => {
    const sent = chunk(10, 0.3);
    const back = decodeChunkSamples({ pcm: pcmOf(sent) })!;
    expect(back).toHaveLength(CHUNK);
    expect(Math.max(...Array.from(back, (v, i) => Math.abs(v - sent[i])))).toBeLessThan(1 / 32768);
  });

  it('agrees with the platform decoder for every length and padding', () => {
    for (let length = 0; length < 40; length += 1) {
      const bytes = Array.from({ length }, (_, i) => (i * 89 + length * 13) % 256);
      const text = String.fromCharCode(...bytes);
      const expected = Array.from({ length: length >> 1 }, (_, i) => {
        const value = bytes[2 * i] | (bytes[2 * i + 1] << 8);
        return (value >= 32768 ? value - 65536 : value) / 32768;
      });
      for (const pcm of [btoa(text), btoa(text).replace(/=+$/, ''), ` ${btoa(text)}`]) {
        expect(Array.from(decodeChunkSamples({ pcm })!), `${length} bytes as ${pcm}`).toEqual(expected);
      }
    }
  });

  it('levels: empty is silent, full scale is 1', () => {
    expect(rms(new Float32Array(0))).toBe(0);
    expect(chunkLevel(new Float32Array(0))).toBe(0);
    expect(chunkLevel(frames([0.04]))).toBeCloseTo(Math.sqrt(0.04) * 2.2, 6);
    expect(chunkLevel(frames([1]))).toBe(1);
  });
});

describe('frame analysis', () => {
  it.each([
    ['frames at exactly the threshold are not voiced', [0.25, 0.25, 0.25], 0.25, 0, 0.25],
    ['louder frames are', [0.25, 0.5, 0.5], 0.25, 40, 0.25],
    ['digital silence is the quietest', [0, 0.5], 0.1, 20, 0],
  ])('%s', (_, levels, threshold, voicedMs, quietest) => {
    expect(analyseFrames(frames(levels), RATE, threshold)).toEqual({ voicedMs, quietest });
  });

  it('ignores a trailing partial frame and finds no frame in a short block', () => {
    const block = new Float32Array(320 + 319).fill(0.5);
    block.fill(0.01, 0, 320);
    expect(analyseFrames(block, RATE, 0.1)).toEqual({ voicedMs: 0, quietest: expect.closeTo(0.01, 6) });
    expect(analyseFrames(new Float32Array(100).fill(1), RATE, 0)).toEqual({ voicedMs: 0, quietest: 0 });
  });

  it('takes 20 ms frames at the chunk rate', () => {
    // 882 samples is one frame at 44.1 kHz; the whole block is one voiced frame there.
    const block = new Float32Array(882).fill(0.5);
    expect(analyseFrames(block, 44100, 0.1).voicedMs).toBe(20);
  });
});

describe('UtteranceSegmenter', () => {
  it('does not count frames at exactly the threshold as speech', () => {
    const { cutter } = segmenter();
    cutter.noise = 1 / 128; // threshold 5/256, exact in binary
    expect(cutter.threshold()).toBe(5 / 256);
    cutter.push(frames(Array(25).fill(5 / 256)), RATE);
    expect(cutter.speaking).toBe(false);
    expect(cutter.parts).toHaveLength(0);
  });

  it.each([
    [2, false],
    [3, true],
  ])('a chunk with %i voiced frames is speech: %s', (voiced, speaking) => {
    const { cutter } = segmenter();
    cutter.push(chunk(voiced, 0.1, 0), RATE);
    expect(cutter.speaking).toBe(speaking);
    expect(cutter.chunkMs).toBe(500);
  });

  it('gathers the chunk before the speech and delivers on the third quiet chunk', () => {
    const { cutter, heard, clock, push } = segmenter();
    const lead = hush();
    push(hush());
    push(lead);
    push(speech());
    const spokeAt = clock.at;
    push(hush());
    push(hush());
    expect(heard).toHaveLength(0);
    push(hush());
    expect(heard).toHaveLength(1);
    const [{ samples, rate, timing }] = heard;
    expect(samples).toHaveLength(5 * CHUNK);
    expect(Array.from(samples.subarray(0, CHUNK))).toEqual(Array.from(lead));
    expect(rate).toBe(RATE);
    expect(timing).toEqual({ start: spokeAt - 500, end: spokeAt });
    expect(cutter.parts).toHaveLength(0);
  });

  it.each([
    [12, 0],
    [13, 1],
  ])('with %i voiced frames (20 ms each) delivers %i utterances, and resets either way', (voiced, count) => {
    const { cutter, heard, push } = segmenter();
    push(chunk(voiced));
    push(hush());
    push(hush());
    push(hush());
    expect(heard).toHaveLength(count);
    expect([cutter.parts.length, cutter.speechMs, cutter.quietMs, cutter.totalMs, cutter.start]).toEqual([
      0, 0, 0, 0, 0,
    ]);
  });

  it('cuts continuous speech into pieces of 25 s, the next starting with the last chunk', () => {
    const { heard, push } = segmenter();
    // Each chunk a little louder than the one before, so pieces can be matched to chunks.
    const said = Array.from({ length: 120 }, (_, i) => speech(0.1 + i * 0.001));
    said.forEach(push);
    expect(heard.length).toBe(2);
    for (const piece of heard) expect(piece.samples.length / RATE).toBeGreaterThanOrEqual(25);
    const first = heard[0].samples;
    const second = heard[1].samples;
    expect(Array.from(second.subarray(0, CHUNK))).toEqual(Array.from(first.subarray(first.length - CHUNK)));
  });

  it('lets the noise floor fall at once, rise by 2 %, and stay within its bounds', () => {
    const { cutter, push } = segmenter();
    push(chunk(0, 0, 0.0001));
    expect(cutter.noise).toBeCloseTo(0.0001, 6);
    expect(cutter.threshold()).toBe(0.0007);

    push(frames(Array(25).fill(0)));
    expect(cutter.noise).toBeCloseTo(0.0001, 6); // digital silence tells nothing

    const { cutter: loud, push: pushLoud } = segmenter();
    pushLoud(chunk(0, 0, 0.5));
    expect(loud.noise).toBeCloseTo(0.002 * 0.98 + 0.5 * 0.02, 6);
    for (let i = 0; i < 50; i += 1) pushLoud(chunk(0, 0, 0.5));
    expect(loud.noise).toBe(0.02);
    expect(loud.threshold()).toBe(0.05);
  });

  it('keeps noise floor, lead-in and rate over a reset; flushing an idle segmenter delivers nothing', () => {
    const { cutter, heard } = segmenter();
    cutter.push(chunk(0, 0, 0.001), 8000);
    const prev = cutter.prev;
    cutter.reset();
    cutter.flush();
    expect(heard).toHaveLength(0);
    expect([cutter.prev, cutter.rate, cutter.noise]).toEqual([prev, 8000, expect.closeTo(0.001, 6)]);
    cutter.push(speech()); // no rate given: the last one stays
    expect(cutter.chunkMs).toBe(1000);
  });

  it('flushes the utterance in progress on demand, with its end at the last speech', () => {
    const { cutter, heard, clock, push } = segmenter();
    push(speech());
    const spokeAt = clock.at;
    push(hush());
    cutter.flush();
    expect(heard.map((h) => [h.samples.length, h.timing.end])).toEqual([[2 * CHUNK, spokeAt]]);
  });
});
