import AxeBuilder from '@axe-core/playwright';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { skipWhenMissing } from '../missingParts';
import {
  newSession,
  signInThroughConnectPage,
  startWebApp,
  webAppMissing,
  type WebAppUnderTest,
} from './service';

// 127.0.0.2 stands in for the computer's address on the user's network.
const NETWORK_HOST = '127.0.0.2';
// One poll of the phone view, and room for a busy machine to answer it.
const ONE_POLL_MS = 2000;
const SLACK_MS = 2000;

const skip = skipWhenMissing('phone end-to-end test', webAppMissing());

/** Whether the page is wider than its window, which a phone would show as sideways scrolling. */
const scrollsSideways = (page: Page) =>
  page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);

/** WCAG A and AA violations inside `selector`, one line each. */
async function violations(page: Page, selector: string): Promise<string[]> {
  const { violations: found } = await new AxeBuilder({ page })
    .include(selector)
    .withTags(['wcag2a', 'wcag2aa'])
    .analyze();
  return found.map((v) => `${selector}: ${v.id} at ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

describe.skipIf(skip)('a phone following the interview through its pairing address', () => {
  let app: WebAppUnderTest;

  beforeAll(async () => {
    app = await startWebApp({
      // Loopback only at first, started so the app may switch it, as `make run` starts it.
      serviceArgs: ['--lan-switch', '--lan-address', NETWORK_HOST],
      context: { viewport: { width: 1280, height: 800 } },
    });
  });

  afterAll(async () => {
    await app?.stop();
  });

  it('pairs once, shows a typed answer within one poll, and sees the session end', async () => {
    const laptop = await app.context.newPage();
    await signInThroughConnectPage(laptop, app.service);
    const id = await newSession(app.service, 'Platform engineer interview');
    await laptop.goto(`/session/${id}`);
    await laptop.getByRole('button', { name: 'Also on your phone' }).click();
    const dialog = laptop.getByRole('dialog', { name: 'Follow this interview on your phone' });
    await dialog.getByText('Phones cannot reach Velmo yet', { exact: false }).waitFor();
    // The service restarts in place, now also on the network address.
    await dialog.getByRole('switch', { name: 'Let phones on this network reach Velmo' }).check();
    await dialog.getByRole('img', { name: 'QR code of the address for your phone' }).waitFor();
    const address = (await dialog.locator('.ve-pair-address code').textContent()) ?? '';
    const port = new URL(app.service.origin).port;
    expect(address).toMatch(
      new RegExp(`^http://${NETWORK_HOST}:${port}/session/${id}/mobile\\?pair=[0-9a-f]{32}$`),
    );
    expect(await violations(laptop, '.ve-pair')).toEqual([]);
    await laptop.keyboard.press('Escape');

    // The phone: a browser of its own, nothing stored, at a phone's size.
    const phoneBrowser = await app.browser.newContext({
      viewport: { width: 390, height: 844 },
      isMobile: true,
      hasTouch: true,
    });
    const phone = await phoneBrowser.newPage();
    await phone.goto(address);
    const status = phone.getByRole('status');
    await expect.poll(() => status.textContent()).toContain('SYNCING');
    expect(new URL(phone.url()).search).toBe('');
    await phone.getByText('Platform engineer interview').waitFor();

    const box = laptop.getByLabel('Type a question');
    await box.fill('How do you keep a service available during a deploy?');
    await box.press('Enter');
    await laptop.getByRole('region', { name: 'Answers' }).getByText('Latest').waitFor();
    const answered = Date.now();
    await phone
      .getByText('Q: “How do you keep a service available during a deploy?”')
      .waitFor({ timeout: ONE_POLL_MS + SLACK_MS });
    console.log(`phone e2e: the answer reached the phone ${Date.now() - answered} ms after the console`);

    // The phone can add it to its home screen: the manifest and the worker come from the network
    // address. (Chromium counts every loopback address as secure; a phone on plain HTTP at a
    // network address gets the manifest but no worker.)
    const installable = await phone.evaluate(async () => {
      const manifest = (await (await fetch('/manifest.json')).json()) as { display?: string };
      const worker = await navigator.serviceWorker.ready;
      return { display: manifest.display, scope: new URL(worker.scope).host };
    });
    expect(installable).toEqual({ display: 'standalone', scope: `${NETWORK_HOST}:${port}` });

    for (const size of [
      { width: 390, height: 844 },
      { width: 360, height: 740 },
    ]) {
      await phone.setViewportSize(size);
      expect(await scrollsSideways(phone), `${size.width} × ${size.height}`).toBe(false);
      const frame = await phone.locator('.ve-phone-frame').boundingBox();
      expect(frame?.width).toBe(size.width);
    }

    expect(await violations(phone, '.ve-phone-frame')).toEqual([]);

    // The same address a second time is refused, with its sentence, on a fresh phone.
    const second = await app.browser.newContext({ viewport: { width: 360, height: 740 } });
    const again = await second.newPage();
    await again.goto(address);
    await again
      .getByRole('alert')
      .getByText(/expired or was already used/)
      .waitFor();
    expect(await scrollsSideways(again), 'the sign-in screen at 360 × 740').toBe(false);
    await second.close();

    // The phone's back link leads to the dashboard, which fits the phone too.
    await phone.getByRole('link', { name: 'Back to the dashboard' }).click();
    await phone.waitForURL(/\/dashboard$/);
    await phone.getByRole('button', { name: 'Start interview' }).waitFor();
    expect(await scrollsSideways(phone), 'the dashboard at 360 × 740').toBe(false);
    await phone.goBack();
    await status.waitFor();

    await laptop.getByRole('button', { name: 'End', exact: true }).click();
    await laptop.getByRole('button', { name: 'End and summarise' }).click();
    await expect
      .poll(() => status.textContent(), { timeout: ONE_POLL_MS + SLACK_MS })
      .toContain('Session ended');
    await phone.getByText('Q: “How do you keep a service available during a deploy?”').waitFor();
    await phoneBrowser.close();
    await laptop.close();
  });

  it('ends on SIGTERM after its restart, as the app stops it', async () => {
    expect(await app.service.halt()).toBe(0);
  });
});
