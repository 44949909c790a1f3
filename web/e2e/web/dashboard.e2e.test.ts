import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { skipWhenMissing } from '../missingParts';
import { signInThroughConnectPage, startWebApp, webAppMissing, type WebAppUnderTest } from './service';

const skip = skipWhenMissing('dashboard end-to-end test', webAppMissing());

// A CV with one fact no sample or template holds, so an answer that names it drew on this CV.
const CV = `Jordan Lee - Platform Engineer

Experience
- Led the migration of the Quarrington ledger from Oracle to PostgreSQL without downtime for 3 million accounts.
- Coached a team of 6 engineers in Leeds.
`;

describe.skipIf(skip)('the dashboard in Chromium against velmo-assistant', () => {
  let app: WebAppUnderTest;

  beforeAll(async () => {
    app = await startWebApp({ context: { viewport: { width: 1280, height: 900 } } });
  });

  afterAll(async () => {
    await app?.stop();
  });

  it('takes a CV from the CV page, holds an interview with it, and keeps its summary', async () => {
    const page = await app.context.newPage();
    await signInThroughConnectPage(page, app.service);
    const cvChoice = page.getByLabel('CV', { exact: true });
    await expect.poll(() => cvChoice.locator('option:checked').textContent()).toMatch(/\(main\)/);

    // "Manage CVs" opens the service's CV page in a tab of its own.
    const [cvPage] = await Promise.all([
      app.context.waitForEvent('page'),
      page.getByRole('link', { name: 'Manage CVs' }).click(),
    ]);
    await cvPage.waitForURL(/\/velmo\/cvs$/);
    await cvPage.fill('#email', app.service.email);
    await cvPage.fill('#password', app.service.password);
    await cvPage.click('button[type=submit]');
    await cvPage.getByText(`Signed in as ${app.service.email}`).waitFor();
    await cvPage.setInputFiles('#file', {
      name: 'Jordan Lee CV.md',
      mimeType: 'text/markdown',
      buffer: Buffer.from(CV),
    });
    await cvPage.getByRole('button', { name: 'Add CV' }).click();
    await cvPage.getByText('Your CV was added and is now your main CV.').waitFor();
    await cvPage.close();

    // Back on the dashboard the new CV is the chosen one. Headless Chromium keeps every tab
    // focused and visible, so the focus that a return to the tab brings is sent by hand.
    await page.bringToFront();
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await expect.poll(() => cvChoice.locator('option:checked').textContent()).toBe('Jordan Lee CV (main)');

    // A document, through the file chooser.
    await page.getByRole('button', { name: /^Documents/ }).click();
    const [chooser] = await Promise.all([
      page.waitForEvent('filechooser'),
      page.getByRole('button', { name: 'Choose files' }).click(),
    ]);
    await chooser.setFiles({
      name: 'Acme research.md',
      mimeType: 'text/markdown',
      buffer: Buffer.from('Acme builds payment terminals for bakeries.'),
    });
    await page.getByRole('status').getByText('Acme research.md added.').waitFor();
    await page.getByText('1 of 20 files').waitFor();

    // The interview.
    await page.getByRole('button', { name: /^New interview/ }).click();
    await page.getByLabel('Role').fill('Platform engineer');
    await page.getByLabel('Company').fill('Acme');
    await page.getByRole('button', { name: 'Start interview' }).click();
    await page.waitForURL(/\/session\/[^/]+$/);
    await page.getByText('Platform engineer · Acme').first().waitFor();
    const box = page.getByLabel('Type a question');
    await box.fill('Tell me about a database migration you led.');
    await box.press('Enter');
    const answer = page.getByRole('region', { name: 'Answers' }).locator('.ve-answer-body').first();
    await expect.poll(async () => (await answer.textContent()) ?? '').toContain('Quarrington');

    await page.getByRole('button', { name: 'End', exact: true }).click();
    await page.getByRole('button', { name: 'End and summarise' }).click();
    await page.waitForURL(/\/dashboard$/);

    // Its summary in History.
    await page.getByRole('button', { name: /^History/ }).click();
    const row = page.getByRole('listitem').filter({ hasText: 'Platform engineer · Acme' });
    await row.getByText('Ended').waitFor();
    await row.getByRole('button', { name: 'Summary' }).click();
    await expect.poll(async () => (await row.textContent()) ?? '').toMatch(/migration/i);
    await row.getByRole('button', { name: 'Hide' }).waitFor();

    // The document goes again, after confirmation.
    await page.getByRole('button', { name: /^Documents/ }).click();
    await page.getByRole('button', { name: 'Remove Acme research.md' }).click();
    await page.getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('status').getByText('Document removed.').waitFor();
    await page.getByText('No documents yet.', { exact: false }).waitFor();
    expect(await page.getByRole('alert').count()).toBe(0);
    await page.close();
  });
});
