import { type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import {
  newSession,
  signInThroughConnectPage,
  startWebApp,
  webAppMissing,
  type WebAppUnderTest,
} from './service';
import { skipWhenMissing } from '../missingParts';

const skip = skipWhenMissing('web app end-to-end test', webAppMissing());

describe.skipIf(skip)('the web app in Chromium against velmo-assistant', () => {
  let app: WebAppUnderTest;

  beforeAll(async () => {
    app = await startWebApp({ context: { colorScheme: 'dark' } });
  });

  afterAll(async () => {
    await app?.stop();
  });

  const signedInAs = (page: Page) => page.getByTestId('signed-in-as');

  it('signs in through the connect page and comes back to the dashboard', async () => {
    const page = await app.context.newPage();
    await signInThroughConnectPage(page, app.service);
    await expect.poll(() => signedInAs(page).textContent()).toBe(app.service.email);
    await page.close();
  });

  it('is still signed in when the app is opened again, and guards work at their addresses', async () => {
    const id = await newSession(app.service, 'Guarded interview');
    const page = await app.context.newPage();
    await page.goto(`/session/${id}`);
    await page.getByText('Guarded interview').waitFor();
    expect(new URL(page.url()).pathname).toBe(`/session/${id}`);
    await page.close();
  });

  it('carries a theme choice to every open window', async () => {
    const main = await app.context.newPage();
    const panel = await app.context.newPage();
    await main.goto('/dashboard');
    await panel.goto(`/panel/${await newSession(app.service, 'Panel interview')}`);
    await panel.getByRole('button', { name: 'Close the panel' }).waitFor();
    expect(await panel.getAttribute('html', 'data-theme')).toBe('dark');
    await main.getByRole('button', { name: 'Settings' }).click();
    await main.getByRole('radio', { name: /Light/ }).click();
    await expect.poll(() => panel.getAttribute('html', 'data-theme')).toBe('light');
    expect(await main.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe(
      'rgb(244, 247, 251)',
    );

    // A new window paints the stored theme before the application draws.
    const next = await app.context.newPage();
    await next.goto('/guide', { waitUntil: 'commit' });
    await next.waitForSelector('html[data-theme]');
    expect(await next.getAttribute('html', 'data-theme')).toBe('light');
    await main.getByRole('radio', { name: /Dark/ }).click();
    await Promise.all([main.close(), panel.close(), next.close()]);
  });

  it('signs out, stays out on the next start, and signs in with e-mail and password', async () => {
    const page = await app.context.newPage();
    await page.goto('/dashboard');
    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.getByRole('button', { name: 'Sign in' }).waitFor();

    // After a sign-out the app does not go to the connect page by itself.
    await page.goto('/');
    await page.getByRole('button', { name: 'Sign in' }).waitFor();
    expect(new URL(page.url()).pathname).toBe('/');

    await page.getByLabel('E-mail').fill(app.service.email);
    await page.getByLabel('Password').fill('not the password');
    await page.getByRole('button', { name: 'Sign in' }).click();
    await expect.poll(() => page.getByRole('alert').textContent()).toMatch(/\S/);

    await page.getByLabel('Password').fill(app.service.password);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.waitForURL(/\/dashboard$/);
    await expect.poll(() => signedInAs(page).textContent()).toBe(app.service.email);
    expect(await page.getByLabel('Sign-in code').count()).toBe(0);
    await page.close();
  });

  it('installs as a web app: manifest, icons and service worker', async () => {
    const page = await app.context.newPage();
    await page.goto('/');
    const manifest = await (await page.request.get('/manifest.json')).json();
    expect(manifest).toMatchObject({ short_name: 'AI Velmo', start_url: '/', display: 'standalone' });
    for (const icon of ['/icon-192.png', '/icon-512.png', '/favicon.ico', '/velmo.svg', '/velmo-dark.svg']) {
      expect((await page.request.get(icon)).status(), icon).toBe(200);
    }
    const scope = await page.evaluate(async () => (await navigator.serviceWorker.ready).scope);
    expect(scope).toBe(`${app.service.origin}/`);
    await page.close();
  });

  it('starts offline after a single visit, on the offline form', async () => {
    const context = await app.browser.newContext({ baseURL: app.service.origin });
    try {
      // Signed in before the one visit, so that nothing but that visit loads the app.
      const login = await fetch(`${app.service.origin}/api/v1/auth/login`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ email: app.service.email, password: app.service.password }),
      });
      const { tokens } = (await login.json()) as { tokens: { access_token: string; refresh_token: string } };
      await context.addInitScript((pair) => localStorage.setItem('velmo_tokens_v2', JSON.stringify(pair)), {
        access: tokens.access_token,
        refresh: tokens.refresh_token,
      });
      const page = await context.newPage();
      await page.goto('/dashboard');
      await signedInAs(page).waitFor();
      await page.evaluate(async () => void (await navigator.serviceWorker.ready));
      // A later start finds nothing in the browser's own cache, only what the worker kept.
      await (await context.newCDPSession(page)).send('Network.clearBrowserCache');
      await context.setOffline(true);
      await page.reload();
      await page.getByRole('heading', { name: "Can't reach Korvane" }).waitFor();
    } finally {
      await context.close();
    }
  });
});
