import { useSyncExternalStore } from 'react';

import { readStored, writeStored } from '../service/storage';
import { invokeShell } from '../shell/bridge';
import { platform } from './platform';

export const HIDDEN_KEY = 'velmo_hidden';

/**
 * Whether this computer can keep Velmo's windows out of screen sharing. Some systems cannot; the
 * shell then refuses `set_hidden` with a sentence, and every screen shows that sentence instead of
 * a switch that would claim the windows are hidden.
 */
export type CaptureHiding =
  { state: 'unknown' } | { state: 'available' } | { state: 'unavailable'; sentence: string };

export const BROWSER_CANNOT_HIDE = 'Only the Velmo desktop app can keep its windows out of screen sharing.';

const UNKNOWN: CaptureHiding = { state: 'unknown' };
const IN_BROWSER: CaptureHiding = { state: 'unavailable', sentence: BROWSER_CANNOT_HIDE };

// What the shell last said; until then, unknown inside the app and impossible in a browser.
let told: CaptureHiding | null = null;
const listeners = new Set<() => void>();

function setHiding(next: CaptureHiding | null) {
  told = next;
  listeners.forEach((listener) => listener());
}

export function captureHiding(): CaptureHiding {
  return told ?? (platform().mayHideWindows ? UNKNOWN : IN_BROWSER);
}

export function subscribeCaptureHiding(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The capture-hiding state as a screen sees it, re-rendering when the shell's answer arrives. */
export function useCaptureHiding(): CaptureHiding {
  return useSyncExternalStore(subscribeCaptureHiding, captureHiding, captureHiding);
}

/** The stored wish, on unless "off"; never on where the windows cannot actually be hidden. */
export function readCaptureHidden(): boolean {
  if (captureHiding().state === 'unavailable') return false;
  return readStored('local', HIDDEN_KEY) !== 'off';
}

function sentenceOf(error: unknown): string {
  if (typeof error === 'string' && error) return error;
  if (error instanceof Error && error.message) return error.message;
  return 'Velmo could not keep its windows out of screen sharing.';
}

/**
 * How the shell says that this computer can never hide a window (as opposed to one window's
 * failure, which the next try may not meet).
 */
const SYSTEM_CANNOT = /^This system cannot /;

/** Stores the wish and asks the shell to apply it; the shell's refusal reaches the caller. */
export async function applyCaptureHidden(on: boolean): Promise<boolean> {
  writeStored('local', HIDDEN_KEY, on ? 'on' : 'off');
  try {
    const result = await invokeShell('set_hidden', { hidden: on });
    if (on && result === true) setHiding({ state: 'available' });
    return result;
  } catch (error) {
    const sentence = sentenceOf(error);
    if (on && SYSTEM_CANNOT.test(sentence)) setHiding({ state: 'unavailable', sentence });
    throw error;
  }
}

/** Applies the stored wish when a window of the desktop app starts; a refusal only updates the state. */
export function applyStoredCaptureHidden(): void {
  if (!platform().mayHideWindows) return;
  applyCaptureHidden(readStored('local', HIDDEN_KEY) !== 'off').catch(() => {});
}

/** Tests only: forget what the shell said. */
export function resetCaptureHidingForTests(): void {
  setHiding(null);
}
