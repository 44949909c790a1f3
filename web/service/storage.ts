// Local storage can be disabled, full or missing (private windows, locked-down web views):
// every access goes through here so a throwing storage reads as empty and drops writes.

type StoreName = 'local' | 'session';

function storeOf(name: StoreName): Storage {
  return name === 'local' ? window.localStorage : window.sessionStorage;
}

export function readStored(name: StoreName, key: string): string | null {
  try {
    return storeOf(name).getItem(key);
  } catch {
    return null;
  }
}

/** Returns false when the write was lost. */
export function writeStored(name: StoreName, key: string, value: string): boolean {
  try {
    storeOf(name).setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeStored(name: StoreName, key: string): void {
  try {
    storeOf(name).removeItem(key);
  } catch {
    // Nothing to undo: the value stays unreadable either way.
  }
}
