import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { server } from '../../test/server';
import { CHAPTERS } from './chapters';
import { GuideBody } from './GuideBody';
import { HelpButton } from './HelpButton';

// jsdom has no media stack: it plays no format, and playing is a call we watch.
let play: ReturnType<typeof vi.fn>;
beforeEach(() => {
  play = vi.fn(() => Promise.resolve());
  HTMLMediaElement.prototype.play = play as unknown as HTMLMediaElement['play'];
  vi.spyOn(HTMLMediaElement.prototype, 'canPlayType').mockReturnValue('probably');
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const current = () => screen.getByRole('button', { current: true });
const player = () => document.querySelector('video')!;

function openHelp(chapter: string) {
  render(<HelpButton chapter={chapter} />);
  fireEvent.click(screen.getByRole('button', { name: 'Help' }));
  return screen.getByRole('dialog', { name: 'How to use Velmo' });
}

describe('the help dialog', () => {
  it.each([
    ['after', 'After the interview', 5],
    ['no-such-chapter', 'Welcome to Velmo', 1],
  ])('opened at "%s" starts with "%s"', (chapter, title, position) => {
    const dialog = openHelp(chapter);
    expect(within(dialog).getByRole('heading', { level: 3 })).toHaveTextContent(title);
    expect(dialog).toHaveTextContent(`Chapter ${position} of 7`);
    expect(current()).toHaveTextContent(`${position}. ${title}`);
  });

  it('lists the seven chapters in order, and plays the chosen one with its poster and English captions', async () => {
    const dialog = openHelp('welcome');
    const list = within(within(dialog).getByRole('navigation', { name: 'Video guides' })).getAllByRole(
      'button',
    );
    expect(list.map((button) => button.querySelector('strong')!.textContent!.trim())).toEqual(
      CHAPTERS.map((chapter, index) => `${index + 1}. ${chapter.title}`),
    );
    await userEvent.click(list[3]);
    const video = player();
    expect(video.getAttribute('src')).toMatch(/\/velmo\/videos\/documents\.mp4$/);
    expect(video.getAttribute('poster')).toMatch(/\/velmo\/videos\/documents\.jpg$/);
    expect(video.getAttribute('crossorigin')).toBe('anonymous');
    const track = video.querySelector('track')!;
    expect(track).toHaveAttribute('kind', 'captions');
    expect(track).toHaveAttribute('srclang', 'en');
    expect(track).toHaveAttribute('label', 'English');
    expect(track).toHaveAttribute('default');
    expect(track.getAttribute('src')).toMatch(/\/velmo\/videos\/documents\.vtt$/);
    await vi.waitFor(() => expect(play).toHaveBeenCalled());
  });

  it('opens with F1 wherever the focus is, and closes with Escape, Close or the backdrop', async () => {
    render(
      <>
        <input aria-label="Somewhere else" />
        <HelpButton chapter="live" compact />
      </>,
    );
    expect(screen.getByRole('button', { name: 'Help' })).not.toHaveTextContent('Help');
    screen.getByLabelText('Somewhere else').focus();
    const f1 = fireEvent.keyDown(document.activeElement!, { key: 'F1' });
    expect(f1).toBe(false); // the key's own action is suppressed
    expect(screen.getByRole('dialog')).toHaveTextContent('During the interview');
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.keyDown(document.body, { key: 'F1' });
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.keyDown(document.body, { key: 'F1' });
    fireEvent.mouseDown(screen.getByRole('dialog')); // a press inside stays open
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    fireEvent.mouseDown(screen.getByTestId('modal-backdrop'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('opens one dialog for F1 when two help buttons are on screen', () => {
    render(
      <>
        <HelpButton chapter="welcome" />
        <HelpButton chapter="after" />
      </>,
    );
    fireEvent.keyDown(document.body, { key: 'F1' });
    expect(screen.getAllByRole('dialog')).toHaveLength(1);
  });

  it('offers the full guide only when it can open it, closing the dialog first', async () => {
    const openGuide = vi.fn();
    render(<HelpButton chapter="welcome" onOpenGuide={openGuide} />);
    await userEvent.click(screen.getByRole('button', { name: 'Help' }));
    await userEvent.click(screen.getByRole('button', { name: 'Full guide' }));
    expect(openGuide).toHaveBeenCalledOnce();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('plays the next chapter when one ends, and nothing after the last', () => {
    vi.useFakeTimers();
    openHelp('documents');
    play.mockClear();
    fireEvent.ended(player());
    expect(current()).toHaveTextContent('5. After the interview');
    act(() => vi.advanceTimersByTime(50));
    expect(play).toHaveBeenCalledOnce();

    fireEvent.click(screen.getByRole('button', { name: /7\. In your browser/ }));
    act(() => vi.advanceTimersByTime(50));
    play.mockClear();
    fireEvent.ended(player());
    expect(current()).toHaveTextContent('7. In your browser');
    act(() => vi.advanceTimersByTime(200));
    expect(play).not.toHaveBeenCalled();
  });

  it('ignores a refusal to play without a gesture', async () => {
    play.mockImplementation(() => Promise.reject(new DOMException('no gesture', 'NotAllowedError')));
    openHelp('welcome');
    await vi.waitFor(() => expect(play).toHaveBeenCalled());
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('a video or its captions missing', () => {
  // What the player's error turns out to be: the service not answering, or answering that it has
  // no such file.
  const videosAnswer = (answer: () => Response) =>
    server.use(http.head(/\/velmo\/videos\/[a-z-]+\.mp4$/, answer));

  it('says so in the player; the list and the other chapters still work', async () => {
    videosAnswer(() => HttpResponse.error());
    openHelp('welcome');
    fireEvent.error(player());
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'The video could not be loaded' +
        'Check your internet connection and try again. The written guide in How to use covers every step too.',
    );
    await userEvent.click(screen.getByRole('button', { name: /2\. Set up an interview/ }));
    expect(player()).toBeInTheDocument();
    // The failed chapter stays marked while the guide is shown.
    await userEvent.click(screen.getByRole('button', { name: /1\. Welcome to Velmo/ }));
    expect(screen.getByRole('alert')).toHaveTextContent('The video could not be loaded');
  });

  it('says that a video is not installed when the service has no such file', async () => {
    videosAnswer(() => new HttpResponse('This part of the guide has not been built.', { status: 404 }));
    openHelp('live');
    fireEvent.error(player().querySelector('track')!);
    fireEvent.error(player());
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'This video is not installed' +
        "This copy of Velmo came without the guide's videos. The written guide in How to use covers every step too.",
    );
    // Not also that its captions failed.
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('says when this browser cannot play the videos at all', () => {
    vi.mocked(HTMLMediaElement.prototype.canPlayType).mockReturnValue('');
    openHelp('welcome');
    expect(screen.getByRole('alert')).toHaveTextContent("This browser cannot play the guide's videos");
    expect(screen.getByRole('alert')).toHaveTextContent('read the written guide in How to use');
    expect(document.querySelector('video')).toBeNull();
  });

  it('says when the captions could not be loaded and keeps the video', () => {
    openHelp('live');
    fireEvent.error(player().querySelector('track')!);
    expect(screen.getByRole('status')).toHaveTextContent(
      'The captions of this chapter could not be loaded; the video plays without them.',
    );
    expect(player()).toBeInTheDocument();
  });
});

describe('the guide body', () => {
  it('opens the written guide: its contents, eight steps and tips, pictures with their texts', async () => {
    render(<GuideBody />);
    const toggle = screen.getByRole('button', { name: /Prefer reading\?/ });
    expect(toggle).toHaveAttribute('aria-expanded', 'false');
    await userEvent.click(toggle);
    expect(toggle).toHaveAttribute('aria-expanded', 'true');
    expect(toggle).toHaveTextContent('Hide the written guide');

    const contents = screen.getByRole('navigation', { name: 'Guide sections' });
    const links = within(contents).getAllByRole('link');
    expect(links.map((link) => link.getAttribute('href'))).toEqual([
      '#sign-in',
      '#set-up',
      '#sound',
      '#live',
      '#small',
      '#after',
      '#browser',
      '#phone',
      '#tips',
    ]);
    for (const [index, link] of links.slice(0, 8).entries()) {
      const card = document.getElementById(link.getAttribute('href')!.slice(1))!;
      expect(card).toHaveTextContent(`Step ${index + 1}`);
    }
    expect(document.getElementById('tips')).toHaveTextContent('Tips for a great interview');
    expect(
      screen.getByRole('img', { name: 'Floating panel with the latest answer' }).getAttribute('src'),
    ).toMatch(/\/guide\/panel\.webp$/);
    expect(document.getElementById('sign-in')).toHaveTextContent('If you are signed in on localhost:8765');
  });

  it('shows a picture large and closes it again; a missing one leaves a sentence in its place', async () => {
    render(<GuideBody />);
    await userEvent.click(screen.getByRole('button', { name: /Prefer reading\?/ }));
    await userEvent.click(screen.getByRole('img', { name: 'Velmo sign-in screen' }));
    const lightbox = screen.getByRole('dialog', { name: 'Velmo sign-in screen' });
    await userEvent.click(lightbox);
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.error(screen.getByRole('img', { name: 'History list with Rejoin and Summary buttons' }));
    expect(document.getElementById('after')).toHaveTextContent(
      'The picture "History list with Rejoin and Summary buttons" could not be loaded.',
    );
  });
});
