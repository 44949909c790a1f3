// A clock that tests move by hand, and a way to wait for the screen while it stands still.
import { act } from '@testing-library/react';
import { vi } from 'vitest';

/**
 * Time stands still unless the test moves it: the countdown, the meter refresh and the call's
 * quiet time all read the fake clock. The network keeps real timers.
 */
export function handTimers() {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
}

export const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

// Testing Library's own waiting ends each turn on a timer of 0 ms, which a faked clock never
// fires; these tests wait on the real clock instead, which nothing under test reads.
const realTimeout = globalThis.setTimeout;

/** The value of `check` once it stops throwing, trying for up to five seconds of real time. */
export async function eventually<T>(check: () => T): Promise<T> {
  for (let tries = 0; ; tries += 1) {
    try {
      return check();
    } catch (failure) {
      if (tries >= 500) throw failure;
    }
    await act(() => new Promise<void>((done) => realTimeout(done, 10)));
  }
}
