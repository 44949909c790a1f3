import { RECORDING_SECONDS } from './soundCheckConstants';

/** Resolves after `ms`, or fails at once when `signal` is aborted (the card left the screen). */
export function pause(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((done, fail) => {
    if (signal.aborted) return fail(signal.reason);
    const timer = setTimeout(() => {
      signal.removeEventListener('abort', stop);
      done();
    }, ms);
    const stop = () => {
      clearTimeout(timer);
      fail(signal.reason);
    };
    signal.addEventListener('abort', stop, { once: true });
  });
}

/** Shows 10, 9, … 1 a second each, then 0. */
export async function countDown(show: (seconds: number) => void, signal: AbortSignal): Promise<void> {
  for (let left = RECORDING_SECONDS; left > 0; left -= 1) {
    show(left);
    await pause(1000, signal);
  }
  show(0);
}
