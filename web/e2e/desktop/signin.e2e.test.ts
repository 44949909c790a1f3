// The desktop app's road through single sign-on: "Continue with Korvane" opens the connect page
// in the system browser (here a stand-in that writes down what it was given), the user signs in
// there and pastes the code it shows into the app.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { By, until as webUntil } from 'selenium-webdriver';
import { describe, expect, it } from 'vitest';

import { skipWhenMissing } from '../missingParts';
import { type RunningService } from '../web/service';
import { button, until } from './desktopApp';
import { desktopSuite, serviceMissing } from './interviewDriver';

const skip = skipWhenMissing('desktop sign-in end-to-end test', await serviceMissing());

/** Makes a recording program the home's browser; returns the file it writes addresses to. */
function recordingBrowser(home: string): string {
  const opened = join(home, 'opened.txt');
  const script = join(home, 'browser.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  mkdirSync(join(home, 'data', 'applications'), { recursive: true });
  writeFileSync(
    join(home, 'data', 'applications', 'velmo-e2e-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Browser stand-in\nExec=${script} %u\nNoDisplay=true\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n',
  );
  writeFileSync(
    join(home, 'config', 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=velmo-e2e-browser.desktop\n' +
      'x-scheme-handler/https=velmo-e2e-browser.desktop\n',
  );
  return opened;
}

/** What the user does in the browser: sign in on the connect page and read the code it shows. */
async function codeFromConnectPage(address: string, service: RunningService): Promise<string> {
  const url = new URL(address);
  const form = new URLSearchParams({
    redirect_uri: url.searchParams.get('redirect_uri') ?? '',
    email: service.email,
    password: service.password,
  });
  const page = await (await fetch(`${service.origin}/velmo/connect`, { method: 'POST', body: form })).text();
  const code = /class="code">([^<]+)</.exec(page)?.[1];
  if (!code) throw new Error(`The connect page showed no code:\n${page}`);
  return code;
}

describe.skipIf(skip)('signing in to the desktop app through the connect page', () => {
  let opened = '';
  const desktop = desktopSuite({
    before: ({ home }) => {
      opened = recordingBrowser(home);
    },
  });

  it('opens the connect page in the browser and signs in with the code pasted back', async () => {
    const { app, service } = desktop;
    const connect = await app.driver.wait(
      webUntil.elementLocated(By.xpath("//a[normalize-space(.)='Continue with Korvane']")),
      30_000,
      'no sign-in screen',
    );
    const before = await app.driver.getCurrentUrl();
    await connect.click();
    // The stand-in writes the address with its line's end once it has it whole.
    const address = (
      await until(
        async () =>
          existsSync(opened) && /\n$/.test(readFileSync(opened, 'utf8')) && readFileSync(opened, 'utf8'),
        'the browser to be given the connect page',
        20_000,
      )
    ).trim();
    expect(address).toMatch(/\/velmo\/connect\?redirect_uri=velmo%3A%2F%2Flocalhost%2Fauth%2Fcallback$/);
    expect(await app.driver.getCurrentUrl()).toBe(before); // the window stayed on the sign-in screen

    const code = await codeFromConnectPage(address, service);
    await app.driver.findElement(By.css('input[aria-label="Sign-in code"]')).sendKeys(code);
    await (await button(app, 'Use code')).click();
    await app.driver.wait(
      async () => /\/dashboard$/.test(await app.driver.getCurrentUrl()),
      20_000,
      'the dashboard did not open after the code was pasted',
    );
  });
});
