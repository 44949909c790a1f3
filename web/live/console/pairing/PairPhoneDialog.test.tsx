import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { api, sent, server } from '../../../test/server';
import { storeTokens } from '../../../test/tokens';
import { bodiesSentTo, openSession, renderConsole, serveSession, sessionPath } from '../consoleHarness';
import { LAN_EXPOSES, LAN_HOW, LAN_OFF, PairPhoneDialog } from './PairPhoneDialog';

const network = api('/api/v1/velmo/network');
const ON = { lan: true, address: 'http://192.168.1.20:8765', switchable: true, problem: '' };
const OFF = { lan: false, address: null, switchable: true, problem: '' };
const ENDED =
  'This interview has ended, so a phone can no longer join it. Start or open an interview on your computer and scan its code.';

/** The service's network state of the moment, and pairing codes numbered from 1. */
function serveNetwork(state: () => Response) {
  let issued = 0;
  server.use(
    http.get(network, () => state()),
    http.post(sessionPath('/pairing'), () => {
      issued += 1;
      return HttpResponse.json({ code: `code${issued}`, expires_in: 180 }, { status: 201 });
    }),
  );
}

async function openDialog() {
  serveSession(openSession());
  renderConsole();
  await userEvent.click(await screen.findByRole('button', { name: 'Also on your phone' }));
  return screen.getByRole('dialog', { name: 'Follow this interview on your phone' });
}

const pairingsAsked = () =>
  sent.filter((request) => request.method === 'POST' && request.url.endsWith('/pairing')).length;

afterEach(() => vi.useRealTimers());

describe('pairing a phone from the console', () => {
  it('shows the QR code and the address with a one-time code, says what --lan exposes, and closes', async () => {
    serveNetwork(() => HttpResponse.json(ON));
    const dialog = await openDialog();
    const address = 'http://192.168.1.20:8765/session/7/mobile?pair=code1';
    expect(await within(dialog).findByText(address)).toBeInTheDocument();
    const picture = within(dialog).getByRole('img', { name: 'QR code of the address for your phone' });
    expect(decodeURIComponent(picture.getAttribute('src') ?? '')).toMatch(/^data:image\/svg\+xml;.*<svg/s);
    expect(
      within(dialog).getByRole('switch', { name: 'Let phones on this network reach Velmo' }),
    ).toBeChecked();
    expect(within(dialog).getByText(LAN_EXPOSES)).toBeInTheDocument();

    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('turns the network on by restarting the service, waits for it, then shows a code', async () => {
    let state: typeof ON | typeof OFF = OFF;
    let downFor = 0;
    serveNetwork(() => {
      if (downFor === 0) return HttpResponse.json(state);
      downFor -= 1;
      return HttpResponse.error();
    });
    server.use(
      http.post(network, () => {
        // The service answers, stops, misses one question, and comes back listening on the network.
        state = ON;
        downFor = 1;
        return HttpResponse.json({ ...OFF, restarting: true }, { status: 202 });
      }),
    );
    const dialog = await openDialog();
    expect(await within(dialog).findByText(LAN_OFF)).toBeInTheDocument();
    expect(pairingsAsked()).toBe(0);

    await userEvent.click(within(dialog).getByRole('switch'));
    expect(await within(dialog).findByText("Restarting Velmo's assistant service…")).toBeInTheDocument();
    expect(await within(dialog).findByText(/pair=code1$/)).toBeInTheDocument();
    expect(await bodiesSentTo('/network')).toEqual([{ lan: true }]);
    expect(within(dialog).queryByText(LAN_OFF)).toBeNull();
  });

  it.each([
    ['a service the app did not start says how to turn it on', { ...OFF, switchable: false }, LAN_HOW],
    [
      'a network listener that failed says why',
      { ...OFF, problem: 'This computer has no address on a network, so a phone cannot reach it.' },
      'This computer has no address on a network, so a phone cannot reach it.',
    ],
  ])('%s', async (_, state, sentence) => {
    serveNetwork(() => HttpResponse.json(state));
    const dialog = await openDialog();
    expect(await within(dialog).findByText(sentence)).toBeInTheDocument();
    expect(within(dialog).queryByRole('switch') === null).toBe(!state.switchable);
    expect(pairingsAsked()).toBe(0);
  });

  it('shows the refusals of the switch and of an ended interview, and keeps the console as it was', async () => {
    const refusal =
      'Velmo could not listen on 192.168.1.20:8765 (Address already in use). Stop the program that uses it, or choose another port.';
    serveNetwork(() => HttpResponse.json(OFF));
    server.use(http.post(network, () => HttpResponse.json({ detail: refusal }, { status: 409 })));
    const dialog = await openDialog();
    await userEvent.click(await within(dialog).findByRole('switch'));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent(refusal);
    expect(within(dialog).getByRole('switch')).not.toBeChecked();

    await userEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    serveNetwork(() => HttpResponse.json(ON));
    server.use(
      http.post(sessionPath('/pairing'), () => HttpResponse.json({ detail: ENDED }, { status: 409 })),
    );
    await userEvent.click(screen.getByRole('button', { name: 'Also on your phone' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(ENDED);
    expect(screen.queryByRole('img', { name: /QR code/ })).toBeNull();
    expect(screen.getByText('Backend interview')).toBeInTheDocument();
  });
});

describe('the pairing code', () => {
  it('is renewed in place when it runs out, while the dialog is open, and no longer after', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    storeTokens();
    serveNetwork(() => HttpResponse.json(ON));
    const { unmount } = render(<PairPhoneDialog sessionId="7" onClose={() => {}} />);
    expect(await screen.findByText(/pair=code1$/)).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(180_000));
    expect(await screen.findByText(/pair=code2$/)).toBeInTheDocument();
    unmount();
    act(() => vi.advanceTimersByTime(180_000));
    expect(pairingsAsked()).toBe(2);
  });
});
