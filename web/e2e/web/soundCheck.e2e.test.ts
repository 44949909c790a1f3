// The sound check in Chromium: the browser's microphone is a recorded question (Chromium's fake
// capture device plays the file in a loop), recorded by the media recorder and transcribed by
// velmo-assistant.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { skipWhenMissing } from '../missingParts';
import { signInThroughConnectPage, startWebApp, webAppMissing, type WebAppUnderTest } from './service';

function espeakMissing(): string {
  try {
    execFileSync('sh', ['-c', 'command -v espeak-ng']);
    return '';
  } catch {
    return 'espeak-ng is missing (apt-get install espeak-ng)';
  }
}

const skip = skipWhenMissing('browser sound check end-to-end test', webAppMissing() || espeakMissing());

describe.skipIf(skip)('the sound check in Chromium against velmo-assistant', () => {
  const work = mkdtempSync(join(tmpdir(), 'velmo-web-sound-'));
  let app: WebAppUnderTest;

  beforeAll(async () => {
    const voice = join(work, 'voice.wav');
    execFileSync('espeak-ng', ['-v', 'en-us', '-w', voice, 'What is your biggest weakness?']);
    app = await startWebApp({
      chromiumArgs: [
        '--use-fake-ui-for-media-stream',
        '--use-fake-device-for-media-stream',
        `--use-file-for-fake-audio-capture=${voice}`,
      ],
      context: { viewport: { width: 1280, height: 900 } },
    });
  });

  afterAll(async () => {
    await app?.stop();
    rmSync(work, { recursive: true, force: true });
  });

  it('records the microphone through the browser and shows what the service heard', async () => {
    const page = await app.context.newPage();
    await signInThroughConnectPage(page, app.service);
    const card = page.locator('.ve-sound-check');
    await expect.poll(() => card.getByRole('meter').count()).toBe(1);

    await card.getByRole('button', { name: 'Test' }).click();
    await card.getByText('Hearing sound').waitFor({ timeout: 10_000 });
    const heard = card.locator('.ve-sound-heard');
    await heard.waitFor({ timeout: 60_000 });
    expect(await heard.textContent()).toMatch(/^Velmo heard: “.*\b(biggest|weakness)\b.*”$/);
    expect(await card.getByRole('alert').count()).toBe(0);
    expect(await card.locator('.ve-sound-voice').count()).toBe(0);
    expect(await card.locator('[data-topic=screen]').textContent()).toMatch(/In a browser Velmo is a tab/);
  });
});
