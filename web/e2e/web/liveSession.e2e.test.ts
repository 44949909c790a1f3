import AxeBuilder from '@axe-core/playwright';
import type { Locator } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { skipWhenMissing } from '../missingParts';
import {
  apiToken,
  newSession,
  signInThroughConnectPage,
  startWebApp,
  webAppMissing,
  type WebAppUnderTest,
} from './service';

async function overlap(a: Locator, b: Locator): Promise<boolean> {
  const [one, two] = [await a.boundingBox(), await b.boundingBox()];
  if (!one || !two) throw new Error('Both elements must be on screen.');
  const apart =
    one.x + one.width <= two.x ||
    two.x + two.width <= one.x ||
    one.y + one.height <= two.y ||
    two.y + two.height <= one.y;
  return !apart;
}

const skip = skipWhenMissing('live session end-to-end test', webAppMissing());

describe.skipIf(skip)('the live session console in Chromium against velmo-assistant', () => {
  let app: WebAppUnderTest;

  beforeAll(async () => {
    app = await startWebApp({
      chromiumArgs: [
        // Screen sharing without its picker, from Chromium's own test source.
        '--use-fake-ui-for-media-stream',
        '--use-fake-device-for-media-stream',
        '--auto-accept-this-tab-capture',
      ],
      context: { viewport: { width: 1280, height: 800 } },
    });
  });

  afterAll(async () => {
    await app?.stop();
  });

  it('opens a session, answers a typed question, keeps it across the poll, and answers a screenshot', async () => {
    const page = await app.context.newPage();
    await signInThroughConnectPage(page, app.service);

    // Set up on the dashboard, as a user does.
    await page.getByLabel('Role').fill('Platform engineer');
    await page.getByLabel(/^Session name/).fill('Platform engineer interview');
    await page.getByRole('button', { name: 'Start interview' }).click();
    await page.waitForURL(/\/session\/[^/]+$/);
    await page.getByText('Platform engineer interview').waitFor();
    expect(await page.getByTestId('live-status').textContent()).toBe('Not listening');

    const box = page.getByLabel('Type a question');
    await box.fill('How do you keep a service available during a deploy?');
    await box.press('Enter');
    expect(await box.inputValue()).toBe('');

    const conversation = page.getByRole('region', { name: 'Conversation' });
    const answers = page.getByRole('region', { name: 'Answers' });
    await conversation.getByText('How do you keep a service available during a deploy?').waitFor();
    await answers.getByText('Latest').waitFor();
    await expect
      .poll(async () => (await answers.locator('.ve-answer-body').first().textContent())?.trim().length ?? 0)
      .toBeGreaterThan(0);

    // Two polls later the line and its answer are still shown once each, without "Answer this".
    await page.waitForTimeout(4500);
    expect(await answers.getByText('Latest').count()).toBe(1);
    expect(await conversation.getByRole('listitem').count()).toBe(1);
    expect(await conversation.getByRole('button', { name: 'Answer this' }).count()).toBe(0);

    // A question on the screen: the browser shares a tab, one frame goes to the app.service.
    await page.getByRole('button', { name: 'Screenshot' }).click();
    await answers.getByText('From your screenshot').waitFor();
    expect(await page.getByRole('alert').count()).toBe(0);
    expect(await answers.getByText('Latest').count()).toBe(1);
    await page.close();
  });

  it('meets WCAG AA in both themes, and the End confirmation keeps clear of the title bar at 390 px', async () => {
    // A browser of its own, signed in afresh.
    const context = await app.browser.newContext({ baseURL: app.service.origin });
    const page = await context.newPage();
    await signInThroughConnectPage(page, app.service);
    const id = await newSession(app.service, 'Platform engineer interview at Acme Corporation');
    const found: string[] = [];
    for (const theme of ['dark', 'light']) {
      await page.evaluate((chosen) => localStorage.setItem('velmo.theme', chosen), theme);
      for (const width of [390, 1280]) {
        await page.setViewportSize({ width, height: 800 });
        await page.goto(`/session/${id}`);
        const status = page.getByTestId('live-status');
        await status.waitFor();
        await page.getByRole('button', { name: 'End', exact: true }).click();
        const confirm = page.getByRole('group', { name: 'End the interview?' });
        await confirm.waitFor();

        const { violations } = await new AxeBuilder({ page })
          .include('.ve-live')
          .withTags(['wcag2a', 'wcag2aa'])
          .analyze();
        for (const violation of violations) {
          const where = violation.nodes.map((node) => node.target.join(' ')).join(', ');
          found.push(`${theme}, ${width} px: ${violation.id} at ${where}`);
        }
        for (const neighbour of [status, page.getByRole('button', { name: 'Start listening' })]) {
          if (await overlap(confirm, neighbour))
            found.push(`${theme}, ${width} px: the confirmation overlaps`);
        }
      }
    }
    expect(found).toEqual([]);
    await context.close();
  });

  it('draws the newest 40 lines of a long conversation, and earlier ones above the line in view when scrolled up', async () => {
    const id = await newSession(app.service, 'A long interview');
    const token = await apiToken(app.service);
    for (let n = 1; n <= 70; n += 1) {
      const posted = await fetch(`${app.service.origin}/api/v1/velmo/console/sessions/${id}/transcript`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
        body: JSON.stringify({ speaker: 'user', text: `Line number ${n} of the talk.`, answer: 'auto' }),
      });
      expect(posted.status).toBeLessThan(300);
    }
    const context = await app.browser.newContext({ baseURL: app.service.origin });
    const page = await context.newPage();
    await signInThroughConnectPage(page, app.service);
    await page.goto(`/session/${id}`);
    const rows = page.locator('.ve-live-row');
    await rows.getByText('Line number 70 of the talk.').waitFor();
    expect(await rows.count()).toBe(40);

    // Scrolled to the top, the remaining 30 come in above and line 31 stays where it was.
    const body = page.locator('.ve-live-conversation .ve-live-section-body');
    const line31 = rows.getByText('Line number 31 of the talk.');
    const before = (await line31.boundingBox())!.y + (await body.evaluate((e) => e.scrollTop));
    await body.evaluate((e) => (e.scrollTop = 0));
    await expect.poll(() => rows.count()).toBe(70);
    await expect.poll(async () => (await line31.boundingBox())!.y).toBeCloseTo(before, -1);
    await context.close();
  });
});
