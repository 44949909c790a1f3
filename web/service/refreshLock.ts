// The console and the floating panel are two windows over one token store, and the service's
// refresh tokens work once: only one window at a time may swap the pair. The Web Locks API
// serialises them where the platform has it; elsewhere a lease in local storage does.

import { readStored, removeStored, writeStored } from './storage';

const LOCK_NAME = 'velmo-token-refresh';
export const LEASE_KEY = 'velmo_refresh_lease';
/** Longer than any refresh takes; a window that closes holding the lease frees it by then. */
const LEASE_MS = 15_000;
/** How often a waiting window looks again when no storage event tells it (the same window). */
const LOOK_AGAIN_MS = 50;

interface Lease {
  holder: string;
  until: number;
}

interface LockManagerLike {
  request<T>(name: string, work: () => Promise<T>): Promise<T>;
}

function lockManager(): LockManagerLike | null {
  const locks = (navigator as { locks?: Partial<LockManagerLike> }).locks;
  return typeof locks?.request === 'function' ? (locks as LockManagerLike) : null;
}

function readLease(): Lease | null {
  try {
    const lease = JSON.parse(readStored('local', LEASE_KEY) ?? 'null') as Partial<Lease> | null;
    return typeof lease?.holder === 'string' && typeof lease.until === 'number' ? (lease as Lease) : null;
  } catch {
    return null;
  }
}

const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Waits for another window to touch the lease, or a short while. */
function leaseMayHaveChanged(): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      window.removeEventListener('storage', onStorage);
      resolve();
    };
    const onStorage = (event: StorageEvent) => {
      if (event.key === LEASE_KEY || event.key === null) done();
    };
    const timer = setTimeout(done, LOOK_AGAIN_MS);
    window.addEventListener('storage', onStorage);
  });
}

async function withStorageLease<T>(work: () => Promise<T>): Promise<T> {
  const holder = `${Date.now()}-${Math.random().toString(36).slice(2)}`;
  for (;;) {
    const lease = readLease();
    if (!lease || lease.until <= Date.now()) {
      const mine: Lease = { holder, until: Date.now() + LEASE_MS };
      // A storage that drops writes cannot coordinate anything: go ahead alone.
      if (!writeStored('local', LEASE_KEY, JSON.stringify(mine))) return work();
      // Two windows that saw the lease free at once both write; the later write wins.
      await nextTurn();
      if (readLease()?.holder === holder) break;
    }
    await leaseMayHaveChanged();
  }
  try {
    return await work();
  } finally {
    if (readLease()?.holder === holder) removeStored('local', LEASE_KEY);
  }
}

/** Runs `work` while no other window of this origin runs its own. */
export function withRefreshLock<T>(work: () => Promise<T>): Promise<T> {
  const locks = lockManager();
  return locks ? locks.request(LOCK_NAME, work) : withStorageLease(work);
}
