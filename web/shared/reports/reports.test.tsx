import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { APP_VERSION } from '../../config';
import { api, sent, server } from '../../test/server';
import { fakeShell } from '../../test/shell';
import { storeTokens } from '../../test/tokens';
import { describeSystem } from './describeSystem';
import { ProblemReportButton } from './ProblemReportButton';
import { MAX_PICTURE_BYTES } from './reportForm';

const REPORT = api('/api/v1/velmo/bug-report');
// The first bytes of a PNG and of a JPEG are enough for the form; the service checks the rest.
const PNG_BASE64 = btoa('\x89PNG\r\n\x1a\nwindow');
const JPEG_BYTES = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3]);

afterEach(() => vi.useRealTimers());

function acceptReports() {
  server.use(http.post(REPORT, () => HttpResponse.json({ id: 1 }, { status: 201 })));
}

async function sentForm() {
  const request = sent.find((item) => item.url === REPORT);
  return request ? request.clone().formData() : null;
}

async function openReport(page = 'Dashboard · History') {
  storeTokens();
  render(<ProblemReportButton page={page} />);
  await userEvent.click(screen.getByRole('button', { name: 'Report a problem' }));
  return screen.findByRole('dialog', { name: 'Report a problem' });
}

const describeField = () => screen.getByRole('textbox', { name: /What happened\?/ });
const fileChooser = () => screen.getByTestId('report-file') as HTMLInputElement;

describe('describeSystem', () => {
  it.each([
    [
      '1.4.0',
      'Desktop app',
      'Mozilla/5.0 (Windows NT 10.0; Win64; x64)',
      'Velmo 1.4.0 · Desktop app · Windows · 1280×800',
    ],
    ['', 'Web', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'Web · macOS · 1280×800'],
    ['1.4.0', 'Web', 'Mozilla/5.0 (Linux; Android 14; Pixel 8)', 'Velmo 1.4.0 · Web · Android · 1280×800'],
    ['', 'Web', 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)', 'Web · macOS · 1280×800'],
    ['', 'Web', 'Mozilla/5.0 (iPad; CPU OS 17_0)', 'Web · iOS · 1280×800'],
    [
      '',
      'Desktop app',
      'Mozilla/5.0 (X11; LINUX x86_64) AppleWebKit/605.1.15',
      'Desktop app · Linux · 1280×800',
    ],
    ['', 'Web', 'SomethingElse/1.0', 'Web · Unknown · 1280×800'],
  ])('version "%s", %s, %s', (version, platform, userAgent, expected) => {
    expect(describeSystem(version, { platform, userAgent, width: 1280, height: 800 })).toBe(expected);
  });
});

describe('reporting a problem from the desktop app', () => {
  it('sends the description, the system, the page and the picture of the window taken on the press', async () => {
    const shell = fakeShell({ capture_app_window: () => PNG_BASE64 });
    acceptReports();
    const dialog = await openReport();
    expect(shell.invoke).toHaveBeenCalledWith('capture_app_window', {});
    expect(screen.getByRole('img', { name: 'Screenshot to send' })).toHaveAttribute(
      'src',
      `data:image/png;base64,${PNG_BASE64}`,
    );
    expect(dialog).toHaveTextContent('Included');
    expect(describeField()).toHaveFocus();
    expect(dialog).toHaveTextContent(`Also sent: Velmo ${APP_VERSION} · Desktop app · `);
    expect(dialog).toHaveTextContent('· Dashboard · History');

    await userEvent.type(describeField(), '  The answer never came.  ');
    await userEvent.click(screen.getByRole('button', { name: 'Send report' }));
    expect(await screen.findByText('Thank you. Your report was sent.')).toBeInTheDocument();

    const form = (await sentForm())!;
    expect(form.get('description')).toBe('The answer never came.');
    expect(form.get('app_name')).toBe('Velmo desktop');
    expect(form.get('system')).toMatch(new RegExp(`^Velmo ${APP_VERSION} · Desktop app · \\w+ · \\d+×\\d+$`));
    expect(form.get('page')).toBe('Dashboard · History');
    const picture = form.get('screenshot') as File;
    expect(picture.name).toBe('screenshot.png');
    expect(picture.type).toBe('image/png');
    expect(new Uint8Array(await picture.arrayBuffer())).toEqual(
      Uint8Array.from(atob(PNG_BASE64), (c) => c.charCodeAt(0)),
    );

    await userEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('opens without a picture and without a message when the window cannot be photographed', async () => {
    fakeShell({
      capture_app_window: () => {
        throw 'No X11 display.';
      },
    });
    const dialog = await openReport();
    expect(screen.queryByRole('img', { name: 'Screenshot to send' })).toBeNull();
    expect(dialog).toHaveTextContent('Optional');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('retakes the picture with the dialog out of sight, and keeps the old one when the retake fails', async () => {
    let shots = 0;
    const shell = fakeShell({
      capture_app_window: () => {
        shots += 1;
        if (shots === 3) throw 'Capture failed.';
        return btoa(`\x89PNG shot ${shots}`);
      },
    });
    await openReport();
    let hiddenWhenTaken: boolean | null = null;
    shell.invoke.mockImplementationOnce(async () => {
      hiddenWhenTaken = screen.getByTestId('modal-backdrop').classList.contains('ve-modal-invisible');
      shots += 1;
      return btoa(`\x89PNG shot ${shots}`);
    });
    await userEvent.click(screen.getByRole('button', { name: 'Retake' }));
    await waitFor(() =>
      expect(screen.getByRole('img', { name: 'Screenshot to send' }).getAttribute('src')).toContain(
        btoa('\x89PNG shot 2'),
      ),
    );
    expect(hiddenWhenTaken).toBe(true);
    expect(screen.getByTestId('modal-backdrop')).not.toHaveClass('ve-modal-invisible');

    await userEvent.click(screen.getByRole('button', { name: 'Retake' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Could not take a picture. Attach one instead.',
    );
    expect(screen.getByRole('img', { name: 'Screenshot to send' }).getAttribute('src')).toContain(
      btoa('\x89PNG shot 2'),
    );

    await userEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(screen.queryByRole('img', { name: 'Screenshot to send' })).toBeNull();
    expect(screen.getByRole('button', { name: /Take a picture of Velmo/ })).toBeInTheDocument();
  });
});

describe('attaching a picture', () => {
  const file = (size: number, type: string, name: string) => new File([new Uint8Array(size)], name, { type });

  it.each([
    [MAX_PICTURE_BYTES, 'image/png', 'exact.png', null],
    [MAX_PICTURE_BYTES + 1, 'image/png', 'over.png', 'The image can be up to 8 MB.'],
    [1000, 'application/pdf', 'cv.pdf', 'Choose an image (PNG or JPG).'],
  ])('of %i bytes (%s)', async (size, type, name, refusal) => {
    await openReport();
    await userEvent.upload(fileChooser(), file(size, type, name), { applyAccept: false });
    if (refusal) {
      expect(await screen.findByRole('alert')).toHaveTextContent(refusal);
      expect(screen.queryByRole('img', { name: 'Screenshot to send' })).toBeNull();
    } else {
      expect(await screen.findByRole('img', { name: 'Screenshot to send' })).toBeInTheDocument();
      expect(screen.queryByRole('alert')).toBeNull();
    }
    // The chooser is emptied, so the same file may be chosen again.
    expect(fileChooser().value).toBe('');
  });

  it('sends a pasted JPEG as screenshot.jpg and leaves other pastes alone', async () => {
    acceptReports();
    await openReport();
    const text = fireEvent.paste(describeField(), { clipboardData: { items: [] } });
    expect(text).toBe(true);
    const jpeg = new File([JPEG_BYTES], 'clip.jpg', { type: 'image/jpeg' });
    const pasted = fireEvent.paste(describeField(), {
      clipboardData: { items: [{ kind: 'file', type: 'image/jpeg', getAsFile: () => jpeg }] },
    });
    expect(pasted).toBe(false);
    await screen.findByRole('img', { name: 'Screenshot to send' });
    await userEvent.type(describeField(), 'Pasted');
    await userEvent.click(screen.getByRole('button', { name: 'Send report' }));
    await screen.findByText('Thank you. Your report was sent.');
    const picture = (await sentForm())!.get('screenshot') as File;
    expect(picture.name).toBe('screenshot.jpg');
    expect(new Uint8Array(await picture.arrayBuffer())).toEqual(JPEG_BYTES);
  });
});

describe('sending', () => {
  it.each(['ab', '   ab  '])('refuses %j before anything is sent', async (text) => {
    await openReport();
    await userEvent.type(describeField(), text);
    await userEvent.click(screen.getByRole('button', { name: 'Send report' }));
    expect(screen.getByRole('alert')).toHaveTextContent('Tell us what went wrong in a few words.');
    expect(describeField()).toHaveFocus();
    expect(sent).toHaveLength(0);
  });

  it.each([
    [
      'the service is down',
      () => HttpResponse.error(),
      'Velmo could not reach its service. Check your connection and send the report again.',
    ],
    [
      'the service refuses',
      () =>
        HttpResponse.json(
          { detail: 'The picture must be a PNG or JPEG image. Attach another one.' },
          { status: 422 },
        ),
      'The picture must be a PNG or JPEG image. Attach another one.',
    ],
    [
      'the refusal says nothing',
      () => HttpResponse.json({}, { status: 500 }),
      'Your report could not be sent. Try again.',
    ],
  ])('keeps what was typed for another try when %s', async (_, reply, message) => {
    server.use(http.post(REPORT, reply, { once: true }));
    await openReport();
    await userEvent.type(describeField(), 'Nothing happens');
    await userEvent.click(screen.getByRole('button', { name: 'Send report' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(describeField()).toHaveValue('Nothing happens');

    acceptReports();
    await userEvent.click(screen.getByRole('button', { name: 'Send report' }));
    expect(await screen.findByText('Thank you. Your report was sent.')).toBeInTheDocument();
  });

  it('cannot be closed while the report is on its way', async () => {
    let answer: () => void = () => {};
    server.use(
      http.post(
        REPORT,
        () => new Promise<Response>((done) => (answer = () => done(HttpResponse.json({ id: 2 })))),
      ),
    );
    await openReport();
    await userEvent.type(describeField(), 'Stuck');
    await userEvent.click(screen.getByRole('button', { name: 'Send report' }));
    expect(await screen.findByRole('button', { name: 'Sending…' })).toBeDisabled();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.mouseDown(screen.getByTestId('modal-backdrop'));
    expect(screen.getByRole('button', { name: 'Close' })).toBeDisabled();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    await act(async () => answer());
    expect(await screen.findByText('Thank you. Your report was sent.')).toBeInTheDocument();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('reporting from a browser', () => {
  it('opens with no picture, offers no window picture, and names the web app', async () => {
    acceptReports();
    const dialog = await openReport('Interview session');
    expect(screen.queryByRole('button', { name: /Retake|Take a picture of Velmo/ })).toBeNull();
    expect(dialog).toHaveTextContent('Also sent: Web · ');
    await userEvent.type(describeField(), 'No sound');
    await userEvent.click(screen.getByRole('button', { name: 'Send report' }));
    await screen.findByText('Thank you. Your report was sent.');
    const form = (await sentForm())!;
    expect(form.get('app_name')).toBe('Velmo web');
    expect(form.get('system')).toMatch(/^Web · /);
    expect(form.has('screenshot')).toBe(false);
  });

  it('shows "Taking a picture…" on the button while the window is photographed', async () => {
    let finish: (png: string) => void = () => {};
    fakeShell({ capture_app_window: () => new Promise<string>((done) => (finish = done)) });
    render(<ProblemReportButton page="Dashboard · Settings" label="Report" variant="nav" />);
    await userEvent.click(screen.getByRole('button', { name: 'Report' }));
    expect(screen.getByRole('button', { name: 'Taking a picture…' })).toBeDisabled();
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(async () => finish(PNG_BASE64));
    expect(await screen.findByRole('dialog', { name: 'Report a problem' })).toBeInTheDocument();
  });
});
