import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { App } from './App';
import { page, WINDOW_FAILED } from './AppErrorBoundary';

vi.mock('../guide/GuideScreen', () => ({
  GuideScreen: () => {
    throw new TypeError("Cannot read properties of undefined (reading 'map')");
  },
}));

afterEach(() => vi.restoreAllMocks());

describe('a screen that fails while drawing', () => {
  it('leaves a sentence and a Reload button instead of a blank window', async () => {
    localStorage.setItem('velmo_manual_signin', '1');
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    const reload = vi.spyOn(page, 'reload').mockImplementation(() => {});
    window.history.replaceState(null, '', '/guide');
    render(<App />);
    expect(await screen.findByRole('alert')).toHaveTextContent(WINDOW_FAILED);
    await userEvent.click(screen.getByRole('button', { name: 'Reload' }));
    expect(reload).toHaveBeenCalledTimes(1);
    expect(logged).toHaveBeenCalledWith('Velmo could not draw this window:', expect.any(TypeError));
  });
});
