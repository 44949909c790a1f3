// A coding task shown in another window, under Velmo's console and floating panel, read by the
// Screenshot button in the real desktop app: the answer quotes the task and solves it, even in
// an interview set up as behavioural, and holds nothing of Velmo's own windows.
import { type ChildProcess, execFileSync, spawn } from 'node:child_process';
import { join } from 'node:path';

import { describe, expect, it } from 'vitest';

import { skipWhenMissing } from '../missingParts';
import { button, MAIN_WINDOW, PANEL_WINDOW, until, windowsNamed } from './desktopApp';
import {
  apiToken,
  commandMissing,
  desktopSuite,
  fetchSession,
  interviewMissing,
  openPanel,
  signIn,
  startInterview,
} from './interviewDriver';

const TASK = 'Write a function that checks if a string is a palindrome.';

const skip = skipWhenMissing(
  'desktop screenshot question end-to-end test',
  (await interviewMissing()) ||
    commandMissing(
      'display',
      "ImageMagick's display and convert are missing (apt-get install imagemagick)",
    ) ||
    commandMissing('tesseract', 'tesseract is missing (apt-get install tesseract-ocr)'),
);

describe.skipIf(skip)('a screenshot question in the desktop app', () => {
  let task: ChildProcess | undefined;
  const desktop = desktopSuite({
    // The task's window is on the screen first, so that Velmo's windows open over it.
    before: async ({ work }) => {
      const picture = join(work, 'task.png');
      execFileSync('convert', [
        ...['-size', '1280x800', 'xc:white', '-fill', 'black', '-font', 'DejaVu-Sans', '-pointsize', '34'],
        ...['-annotate', '+60+140', TASK, '-annotate', '+60+200', 'Example: level gives True'],
        picture,
      ]);
      task = spawn('display', ['-geometry', '+0+0', '-title', 'Coding task', picture], { stdio: 'ignore' });
      await until(async () => windowsNamed('^Coding task$')[0], 'the task window');
    },
    after: () => {
      task?.kill();
    },
  });

  it('reads the task under the console and the panel, never their text, and solves it', async () => {
    const { app, service } = desktop;
    await signIn(app, service);
    const id = await startInterview(app, service, 'Screen task');
    await openPanel(app);

    await (await button(app, 'Screenshot')).click();
    const token = await apiToken(service);
    const answer = await until(async () => {
      const seen = await fetchSession(service, token, id);
      return seen.answers.find((a) => a.question === 'Screenshot')?.answer;
    }, 'the screenshot answer');

    expect(answer).toMatch(
      /^The screenshot asks: “Write a function that checks if a string is a palindrome\./,
    );
    expect(answer).toContain('def is_palindrome(');
    expect(answer).toContain("(Read from your screen without Velmo's console and floating panel");
    const quoted = answer.split('\n')[0];
    for (const velmo of ['Conversation', 'Velmo', 'Screenshot', 'Floating panel', 'Start listening']) {
      expect(quoted).not.toContain(velmo);
    }
    expect(answer).not.toMatch(/Conversation|Start listening|Earlier answers/);
    // Both of Velmo's windows are back on the screen.
    const shown = (name: string) => {
      try {
        return execFileSync('xdotool', ['search', '--onlyvisible', '--name', name]).toString().trim() !== '';
      } catch {
        return false; // xdotool exits 1 when nothing matches
      }
    };
    await until(
      async () => shown(MAIN_WINDOW) && shown(PANEL_WINDOW),
      "Velmo's windows back on the screen",
      5_000,
    );
  });
});
