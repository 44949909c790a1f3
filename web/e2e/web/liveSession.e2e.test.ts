import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { type Browser, type BrowserContext, chromium } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import {
  buildFrontEnd,
  findAssistant,
  findChromium,
  freePort,
  type RunningService,
  startService,
} from './service';

const assistant = findAssistant();
const browserPath = findChromium();
const missing = !assistant
  ? 'velmo-assistant is not built (build it, or set VELMO_ASSISTANT to its path)'
  : !browserPath
    ? 'Chromium is not installed (apt-get install chromium)'
    : '';

if (missing) console.warn(`Skipping the live session end-to-end test: ${missing}.`);

describe.skipIf(Boolean(missing))('the live session console in Chromium against velmo-assistant', () => {
  let service: RunningService;
  let browser: Browser;
  let context: BrowserContext;
  let buildDir: string;

  beforeAll(async () => {
    const port = await freePort();
    buildDir = mkdtempSync(join(tmpdir(), 'velmo-e2e-live-'));
    buildFrontEnd(`http://127.0.0.1:${port}`, join(buildDir, 'dist'));
    service = await startService(assistant!, port, join(buildDir, 'dist'));
    browser = await chromium.launch({
      executablePath: browserPath!,
      headless: true,
      args: [
        '--headless',
        '--disable-gpu',
        '--no-first-run',
        '--disable-background-networking',
        // Screen sharing without its picker, from Chromium's own test source.
        '--use-fake-ui-for-media-stream',
        '--use-fake-device-for-media-stream',
        '--auto-accept-this-tab-capture',
      ],
    });
    context = await browser.newContext({ baseURL: service.origin, viewport: { width: 1280, height: 800 } });
  });

  afterAll(async () => {
    await browser?.close();
    service?.stop();
    if (buildDir) rmSync(buildDir, { recursive: true, force: true });
  });

  it('opens a session, answers a typed question, keeps it across the poll, and answers a screenshot', async () => {
    const page = await context.newPage();
    await page.goto('/');
    await page.waitForURL(/\/velmo\/connect\?redirect_uri=/);
    await page.fill('#email', service.email);
    await page.fill('#password', service.password);
    await page.click('button[type=submit]');
    await page.waitForURL(/\/dashboard$/);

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

    // A question on the screen: the browser shares a tab, one frame goes to the service.
    await page.getByRole('button', { name: 'Screenshot' }).click();
    await answers.getByText('From your screenshot').waitFor();
    expect(await page.getByRole('alert').count()).toBe(0);
    expect(await answers.getByText('Latest').count()).toBe(1);
    await page.close();
  });
});
