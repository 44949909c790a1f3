// The dashboard's microphone choice in the real desktop app: it lists the sound server's inputs,
// and the console records from the one chosen, not from the computer's default.
import { execFileSync } from 'node:child_process';

import { By, until } from 'selenium-webdriver';
import { describe, expect, it } from 'vitest';

import { skipWhenMissing } from '../missingParts';
import { button } from './desktopApp';
import { desktopSuite, interviewMissing, liveStatus, signIn, startInterview } from './interviewDriver';

const skip = skipWhenMissing('desktop microphone choice end-to-end test', await interviewMissing());

const SECOND = { feed: 'velmo_second_feed', source: 'velmo_second_mic', name: 'Velmo second microphone' };

const pactl = (...args: string[]) => execFileSync('pactl', args).toString().trim();

/** The names of the sources that recording streams read from, one a stream. */
function recordedSources(): string[] {
  const names = new Map(
    pactl('list', 'short', 'sources')
      .split('\n')
      .map((line) => line.split('\t'))
      .map(([index, name]) => [index, name] as const),
  );
  return pactl('list', 'short', 'source-outputs')
    .split('\n')
    .filter(Boolean)
    .map((line) => names.get(line.split('\t')[1]) ?? '?');
}

describe.skipIf(skip)('the microphone choice in the desktop app', () => {
  const modules: string[] = [];
  const desktop = desktopSuite({
    // A second input beside the harness's default microphone, so that the choice matters.
    before: () => {
      modules.push(pactl('load-module', 'module-null-sink', `sink_name=${SECOND.feed}`));
      modules.push(
        pactl(
          'load-module',
          'module-remap-source',
          `master=${SECOND.feed}.monitor`,
          `source_name=${SECOND.source}`,
          `source_properties='device.description="${SECOND.name}"'`,
        ),
      );
    },
    after: () => {
      for (const id of modules.reverse()) pactl('unload-module', id);
    },
  });

  it('lists the inputs, and the console records from the chosen one', async () => {
    const { app, service } = desktop;
    await signIn(app, service);
    // The dashboard's form renders a moment after its address is shown.
    const choice = await app.driver.wait(
      until.elementLocated(By.id('ni-microphone')),
      20_000,
      'the dashboard shows no microphone choice',
    );
    const offered = async () =>
      Promise.all((await choice.findElements(By.css('option'))).map((option) => option.getText()));
    await app.driver.wait(
      async () => (await offered()).includes(SECOND.name),
      20_000,
      'no second microphone',
    );
    expect(await offered()).toEqual(
      expect.arrayContaining([
        `Default (${process.env.VELMO_TEST_MIC_NAME})`,
        process.env.VELMO_TEST_MIC_NAME,
      ]),
    );
    await choice.findElement(By.xpath(`option[normalize-space(.)='${SECOND.name}']`)).click();

    await startInterview(app, service, 'Microphone check');
    // The remapped inputs themselves read their feeds: those streams are there all along.
    const before = recordedSources().sort();
    await (await button(app, 'Start listening')).click();
    await app.driver.wait(
      async () => recordedSources().includes(SECOND.source),
      20_000,
      'no recording from it',
    );
    expect(recordedSources()).not.toContain(process.env.VELMO_TEST_MIC_SOURCE);

    await (await button(app, 'Stop listening')).click();
    await app.driver.wait(async () => (await liveStatus(app)) === 'Not listening', 20_000);
    await app.driver.wait(
      async () => JSON.stringify(recordedSources().sort()) === JSON.stringify(before),
      20_000,
      'the recordings did not end',
    );
  });
});
