// The sound check in the real desktop app: a sentence spoken into the harness's microphone and
// a question played into the call during the ten seconds, transcribed by velmo-assistant; then
// the call fed into the microphone as well, which the ready check must name as echo.
import { By, until } from 'selenium-webdriver';
import { beforeAll, describe, expect, it } from 'vitest';

import { skipWhenMissing } from '../missingParts';
import { button, type DesktopSession, wait } from './desktopApp';
import {
  capturesSent,
  desktopSuite,
  interviewMissing,
  noteCaptures,
  playIntoCall,
  playIntoMicrophone,
  speak,
} from './interviewDriver';

const skip = skipWhenMissing('desktop sound check end-to-end test', await interviewMissing());

// Sentences that the speech model hears from espeak-ng's voice word for word.
const SAID = 'Where do you see yourself in five years? What are your greatest strengths?';
const SAID_WORDS = /\b(five|years|greatest)\b/i;
const ASKED = 'What is your biggest weakness?';
const ASKED_WORDS = /\b(biggest|weakness)\b/i;
const CALL = 'The call (interviewer)';

interface CardSeen {
  button: string;
  /** Per meter label, its level in per cent. */
  meters: Record<string, number>;
  /** Per meter label, the line under it ("Velmo heard: …" or the no-words line). */
  heard: Record<string, string>;
  alert: string;
  voice: string;
  ready: Record<string, string>;
  picture: { width: number; height: number; src: string } | null;
}

function card(app: DesktopSession): Promise<CardSeen> {
  return app.run(`
    const card = document.querySelector('.ve-sound-check');
    const text = (el) => (el ? el.textContent.trim() : '');
    const meters = {}, heard = {}, ready = {};
    for (const row of card.querySelectorAll('.ve-sound-meter')) {
      const label = row.getAttribute('aria-label');
      meters[label] = Number(row.querySelector('[role=meter]').getAttribute('aria-valuenow'));
      heard[label] = text(row.querySelector('.ve-sound-heard'));
    }
    for (const line of card.querySelectorAll('.ve-ready-line[data-topic]')) ready[line.dataset.topic] = text(line);
    const img = card.querySelector('.ve-ready-screenshot');
    return {
      button: text(card.querySelector('.ve-sound-check-button')),
      meters, heard, ready,
      alert: text(card.querySelector('[role=alert]')),
      voice: text(card.querySelector('.ve-sound-voice')),
      picture: img && img.complete ? { width: img.naturalWidth, height: img.naturalHeight, src: img.src.slice(0, 22) } : null,
    };
  `);
}

/** Runs one check: `play` starts once both captures send sound; returns the card once the check is over. */
async function runCheck(app: DesktopSession, play: () => Promise<unknown>) {
  await noteCaptures(app);
  await (await button(app, 'Test')).click();
  const highest: Record<string, number> = {};
  let seen = await card(app);
  // Played before both captures send sound, the first words would be lost.
  const listening = Date.now() + 5_000;
  while (!(await capturesSent(app, ['test-mic', 'system']))) {
    if (seen.alert) throw new Error(`The check failed: ${seen.alert}`);
    if (Date.now() > listening) throw new Error(`The captures sent no sound: ${JSON.stringify(seen)}`);
    await wait(50);
    seen = await card(app);
  }
  const playing = play();
  const end = Date.now() + 60_000;
  while (seen.button !== 'Test' || !seen.ready.screen) {
    for (const [label, level] of Object.entries(seen.meters)) {
      highest[label] = Math.max(highest[label] ?? 0, level);
    }
    if (Date.now() > end) throw new Error(`The check did not finish: ${JSON.stringify(seen)}`);
    await wait(100);
    seen = await card(app);
  }
  await playing;
  // The screenshot arrives after the lines: wait for it to be decoded.
  for (
    let tries = 0;
    /The picture shows/.test(seen.ready.screen) && !seen.picture && tries < 100;
    tries += 1
  ) {
    await wait(100);
    seen = await card(app);
  }
  return { seen, highest };
}

describe.skipIf(skip)('the sound check in the desktop app with velmo-assistant', () => {
  const desktop = desktopSuite({ feedsAwake: true, signedIn: true });

  beforeAll(async () => {
    // The card offers the call once the app has found out that it can hear it.
    await desktop.app.driver.wait(
      until.elementLocated(By.css(`.ve-sound-check .ve-sound-meter[aria-label="${CALL}"]`)),
      20_000,
      'the sound check did not show the call',
    );
  });

  it('hears the microphone and the call apart, saves a voice sample and shows the screen as shared', async () => {
    const { app, work } = desktop;
    const said = speak(SAID, work, 'said');
    const asked = speak(ASKED, work, 'asked');
    // The user first, then the interviewer: the user's voice while the call is quiet.
    const { seen, highest } = await runCheck(app, async () => {
      await playIntoMicrophone(said);
      await wait(300);
      await playIntoCall(asked);
    });

    expect(seen.alert).toBe('');
    expect(highest['Your microphone']).toBeGreaterThan(12);
    expect(highest[CALL]).toBeGreaterThan(12);
    expect(seen.heard['Your microphone']).toMatch(SAID_WORDS);
    expect(seen.heard['Your microphone']).not.toMatch(ASKED_WORDS);
    expect(seen.heard[CALL]).toMatch(ASKED_WORDS);
    expect(seen.voice).toBe(
      'Velmo saved your voice. It can now tell you apart from the interviewer, even with one microphone.',
    );
    expect(
      await app.run<number>(`return (localStorage.getItem('velmo_voice_v2') || '').length;`),
    ).toBeGreaterThan(40_000);
    expect(seen.ready.echo).toMatch(/did not pick up the call/);
    expect(seen.ready.language).toMatch(/understands English/);
    expect(seen.ready.speed).toMatch(/took \d+\.\d s from its end to its text/);
    // Xvfb's whole screen, with the app's window on it, and the sentence for a system that
    // cannot keep windows out of a shared screen.
    expect(seen.ready.screen).toMatch(
      /This system cannot keep Velmo's windows out of screen sharing.* The picture shows your screen as a meeting app shares it\./,
    );
    expect(seen.picture).toMatchObject({ src: 'data:image/png;base64,' });
    expect(seen.picture!.width).toBeGreaterThan(600);
  });

  it('names echo when the microphone also hears the call', async () => {
    const { app, work } = desktop;
    const asked = speak(ASKED, work, 'asked-twice');
    const { seen } = await runCheck(app, () => Promise.all([playIntoCall(asked), playIntoMicrophone(asked)]));
    expect(seen.heard[CALL]).toMatch(ASKED_WORDS);
    expect(seen.ready.echo).toMatch(/Your microphone also heard the call .* heard twice\. Wear headphones/);
  });
});
