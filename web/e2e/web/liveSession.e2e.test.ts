import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { signInThroughConnectPage, startWebApp, webAppMissing, type WebAppUnderTest } from './service';

const missing = webAppMissing();

if (missing) console.warn(`Skipping the live session end-to-end test: ${missing}.`);

describe.skipIf(Boolean(missing))('the live session console in Chromium against velmo-assistant', () => {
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
    await page.getByLabel('Session name (optional)').fill('Platform engineer interview');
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
});
