import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeShell } from '../test/shell';
import { CaptureHiddenSwitch } from './CaptureHiddenSwitch';
import {
  applyCaptureHidden,
  applyStoredCaptureHidden,
  BROWSER_CANNOT_HIDE,
  captureHiding,
  readCaptureHidden,
  resetCaptureHidingForTests,
} from './captureHidden';

const CANNOT = 'This system cannot keep Velmo’s windows out of screen sharing.';

/** A shell that hides windows, or one on a system that cannot (it refuses `true`). */
function shellThatCan(can: boolean) {
  let hidden = false;
  return fakeShell({
    set_hidden: ({ hidden: wanted }) => {
      if (wanted === true && !can) throw CANNOT;
      hidden = wanted === true;
      return hidden;
    },
    is_hidden: () => hidden,
  });
}

afterEach(() => resetCaptureHidingForTests());

describe('the capture-hidden preference', () => {
  it.each([
    [null, true],
    ['on', true],
    ['maybe', true],
    ['off', false],
  ])('reads a stored %s as %s inside the app', (stored, on) => {
    shellThatCan(true);
    if (stored) localStorage.setItem('velmo_hidden', stored);
    expect(readCaptureHidden()).toBe(on);
  });

  it('stores the wish and sends it to the shell', async () => {
    const shell = shellThatCan(true);
    await expect(applyCaptureHidden(false)).resolves.toBe(false);
    expect(localStorage.getItem('velmo_hidden')).toBe('off');
    await expect(applyCaptureHidden(true)).resolves.toBe(true);
    expect(shell.invoke).toHaveBeenLastCalledWith('set_hidden', { hidden: true });
    expect(captureHiding()).toEqual({ state: 'available' });
  });

  it('never reads as on where the shell says it cannot hide, and shows its sentence', async () => {
    shellThatCan(false);
    render(<CaptureHiddenSwitch />);
    expect(screen.getByRole('switch', { name: 'Hidden from screen share' })).toBeChecked();
    await act(async () => applyStoredCaptureHidden());
    expect(readCaptureHidden()).toBe(false);
    expect(captureHiding()).toEqual({ state: 'unavailable', sentence: CANNOT });
    expect(screen.queryByRole('switch')).toBeNull();
    expect(screen.getByText(CANNOT)).toBeInTheDocument();
    expect(localStorage.getItem('velmo_hidden')).toBe('on'); // the wish is kept for a computer that can
  });

  it('turns the switch back when the shell refuses, showing the refusal', async () => {
    localStorage.setItem('velmo_hidden', 'off');
    shellThatCan(false);
    render(<CaptureHiddenSwitch />);
    const toggle = screen.getByRole('switch', { name: 'Hidden from screen share' });
    expect(toggle).not.toBeChecked();
    await userEvent.click(toggle);
    expect(await screen.findByText(CANNOT)).toBeInTheDocument();
    expect(screen.queryByRole('switch')).toBeNull();
    expect(readCaptureHidden()).toBe(false);
  });

  it('keeps the switch after one window’s failure, and a second try can succeed', async () => {
    let failures = 1;
    fakeShell({
      set_hidden: ({ hidden }) => {
        if (hidden === true && failures-- > 0) throw 'Velmo could not hide the window “panel”. Try again.';
        return hidden === true;
      },
    });
    localStorage.setItem('velmo_hidden', 'off');
    render(<CaptureHiddenSwitch />);
    const toggle = screen.getByRole('switch', { name: 'Hidden from screen share' });
    await userEvent.click(toggle);
    expect(
      await screen.findByText('Velmo could not hide the window “panel”. Try again.'),
    ).toBeInTheDocument();
    expect(toggle).not.toBeChecked();
    expect(captureHiding()).toEqual({ state: 'unknown' });
    await userEvent.click(toggle);
    await vi.waitFor(() => expect(toggle).toBeChecked());
    expect(screen.queryByText(/could not hide/)).toBeNull();
    expect(captureHiding()).toEqual({ state: 'available' });
  });

  it('is off in a browser, where nothing can hide the page', () => {
    localStorage.setItem('velmo_hidden', 'on');
    expect(readCaptureHidden()).toBe(false);
    render(<CaptureHiddenSwitch />);
    expect(screen.getByText(BROWSER_CANNOT_HIDE)).toBeInTheDocument();
  });
});
