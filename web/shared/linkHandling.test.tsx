import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { fakeShell } from '../test/shell';
import { installLinkHandling } from './linkHandling';

let uninstall = () => {};
afterEach(() => {
  uninstall();
  vi.restoreAllMocks();
});

function clickOn(name: string) {
  const link = screen.getByText(name);
  return fireEvent.click(link); // false when the click was cancelled
}

describe('links inside the desktop app', () => {
  it('sends outside web links to the system browser and leaves the rest to the window', () => {
    const shell = fakeShell();
    uninstall = installLinkHandling();
    render(
      <div>
        <a href="https://korvane.example/velmo">
          <span>outside</span>
        </a>
        <a href="https://korvane.example/velmo/connect" data-in-app="">
          in app
        </a>
        <a href="/guide">own page</a>
        <a href="mailto:help@korvane.example">mail</a>
        <a>no address</a>
      </div>,
    );
    expect(clickOn('outside')).toBe(false);
    expect(shell.openUrl).toHaveBeenCalledWith('https://korvane.example/velmo');
    for (const name of ['in app', 'own page', 'mail', 'no address']) expect(clickOn(name)).toBe(true);
    expect(shell.openUrl).toHaveBeenCalledTimes(1);
  });

  it('logs a link the shell cannot open', async () => {
    const shell = fakeShell();
    shell.openUrl.mockRejectedValueOnce('The address could not be opened.');
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    uninstall = installLinkHandling();
    render(<a href="http://other.example/">other</a>);
    clickOn('other');
    await vi.waitFor(() =>
      expect(logged).toHaveBeenCalledWith('Could not open link:', 'The address could not be opened.'),
    );
  });
});
