import { useCallback, useRef } from 'react';

/**
 * Work still running (uploads, posts), and a wait for it with a limit: ending waits for the last
 * words, since the service refuses lines once the session is closed.
 */
export function useInFlight() {
  const running = useRef(new Set<Promise<void>>());

  const track = useCallback((work: Promise<void>) => {
    running.current.add(work);
    void work.finally(() => running.current.delete(work));
    return work;
  }, []);

  /** Resolves once everything running now has settled, or after `ms`, whichever comes first. */
  const settledWithin = useCallback((ms: number): Promise<void> => {
    const work = [...running.current];
    if (work.length === 0) return Promise.resolve();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const limit = new Promise<void>((done) => (timer = setTimeout(done, ms)));
    return Promise.race([Promise.allSettled(work).then(() => {}), limit]).finally(() => clearTimeout(timer));
  }, []);

  return { track, settledWithin };
}
