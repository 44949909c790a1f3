// The guide's chapters as roads through the web app: what the narration says, and what is done
// and shown in the app while it says it. Ids and order are the video guide's own.
import { writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import type { Page } from 'playwright-core';

import type { ChapterRoad, Road } from './road';

// A side-bar entry, whose name may end in its count ("History 3").
const section = (page: Page, name: string) =>
  page
    .getByRole('navigation', { name: 'Dashboard' })
    .getByRole('button', { name: new RegExp(`^${name}( \\d+)?$`) });

async function dashboard(road: Road, name = 'New interview'): Promise<void> {
  if (!new URL(road.page.url()).pathname.startsWith('/dashboard')) await road.page.goto('/dashboard');
  await section(road.page, name).click();
}

const QUESTION = 'How do you keep a service available during a deploy?';

export const CHAPTER_ROADS: readonly ChapterRoad[] = [
  {
    id: 'welcome',
    prepare: async (road) => {
      await road.pictureAt('signin', '/', { width: 400, height: 760 }, false);
      await dashboard(road);
    },
    scenes: [
      { say: 'Welcome to Velmo. This is the home screen, where every interview starts.' },
      {
        say: 'The menu on the left holds a new interview, your history, your documents, this guide and the settings.',
        act: async (road) =>
          void (await road.point(road.page.getByRole('navigation', { name: 'Dashboard' }), {
            optional: true,
          })),
      },
      {
        say: 'Settings switch Velmo between light and dark mode.',
        act: async (road) => {
          await dashboard(road, 'Settings');
          const { page, point } = road;
          const theme = page.getByRole('radiogroup', { name: 'Theme' });
          if (!(await point(theme, { optional: true }))) return;
          // Dark for a moment, then back to the theme the app had, for the chapters after.
          const radios = theme.getByRole('radio');
          const had = await radios.evaluateAll((all) =>
            all.findIndex((radio) => radio.getAttribute('aria-checked') === 'true'),
          );
          await theme.getByRole('radio', { name: /Dark/ }).click();
          await page.waitForTimeout(1500);
          if (had >= 0) await radios.nth(had).click();
        },
      },
      {
        say: 'Need help? Press Help, or the F1 key, on any screen to watch these videos.',
        act: async (road) => {
          await dashboard(road);
          await road.point(road.page.getByRole('button', { name: 'Help' }), { optional: true });
        },
      },
      {
        say: 'Something not right? Report a problem, and Velmo adds a picture of the window for you.',
        act: async (road) =>
          void (await road.point(road.page.getByRole('button', { name: /report/i }), { optional: true })),
      },
    ],
  },
  {
    id: 'set-up',
    prepare: (road) => dashboard(road),
    scenes: [
      {
        say: 'Set up the interview before the call.',
        act: async (road) => void (await road.point(road.page.getByRole('form', { name: 'New interview' }))),
      },
      {
        say: 'Type the company and the role, and paste the whole job description.',
        act: async ({ page, point }) => {
          await point(page.getByLabel('Company'));
          await page.getByLabel('Company').pressSequentially('Northwind Labs', { delay: 40 });
          await page.getByLabel('Role').pressSequentially('Platform engineer', { delay: 40 });
          await page
            .getByPlaceholder(/job ad/i)
            .fill('We run payment services for three million customers and deploy forty times a day.');
        },
      },
      {
        say: 'Pick the CV Velmo answers from, the interview type and the language.',
        act: async ({ page, point }) =>
          void (await point(page.getByLabel('Interview type'), { optional: true })),
      },
      {
        say: 'Before a real interview, run the sound check. It is free and takes ten seconds.',
        act: async ({ page, point }) =>
          void (await point(page.getByText('Sound check', { exact: true }), { optional: true })),
      },
      {
        say: 'When you are ready, press Start interview, and the live interview screen opens.',
        act: async (road) => {
          await road.point(road.page.getByRole('button', { name: 'Start interview' }));
          await road.picture('home');
          await road.page.getByRole('button', { name: 'Start interview' }).click();
          await road.page.waitForURL(/\/session\/[^/]+$/);
        },
      },
    ],
  },
  {
    id: 'live',
    prepare: async (road) => {
      if (!/\/session\/[^/]+$/.test(new URL(road.page.url()).pathname)) {
        await road.page.goto(`/session/${await road.session()}`);
      }
      await road.page.getByLabel('Type a question').waitFor();
    },
    scenes: [
      { say: 'This is the live interview screen. Keep it next to your meeting.' },
      {
        say: 'Press Start listening when the interview starts. What Velmo hears is written down on the left.',
        act: async ({ page, point }) =>
          void (await point(page.getByRole('button', { name: 'Start listening' }))),
      },
      {
        say: 'Velmo missed a question? Type it here and press Enter.',
        act: async ({ page, point }) => {
          const box = page.getByLabel('Type a question');
          await point(box);
          await box.pressSequentially(QUESTION, { delay: 25 });
          await box.press('Enter');
        },
      },
      {
        say: 'The answer appears on the right, the newest at the top. Press Copy to copy it.',
        act: async (road) => {
          const copy = road.page
            .getByRole('region', { name: 'Answers' })
            .getByRole('button', { name: 'Copy' });
          await copy.first().waitFor({ timeout: 30_000 });
          await road.point(copy);
          const id = new URL(road.page.url()).pathname.split('/')[2];
          await road.picture('session');
          await road.pictureAt('small', `/session/${id}`, { width: 720, height: 560 });
          await road.pictureAt('panel', `/panel/${id}`, { width: 380, height: 560 });
        },
      },
      {
        say: 'For a coding question on your screen, press Screenshot, and Velmo reads the problem and answers it.',
        act: async ({ page, point }) =>
          void (await point(page.getByRole('button', { name: /screenshot/i }), { optional: true })),
      },
      {
        say: 'In the desktop app, the floating panel keeps the latest answer on top of Zoom or Teams.',
        act: async ({ page, point }) =>
          void (await point(page.getByRole('button', { name: /floating panel/i }), { optional: true })),
      },
      {
        say: 'Press End when the interview is over. Velmo writes a summary you can read later in History.',
        act: async (road) => {
          const { page, point } = road;
          await point(page.getByRole('button', { name: 'End' }));
          await page.getByRole('button', { name: 'End' }).click();
          await point(page.getByRole('button', { name: 'End and summarise' }));
          await page.getByRole('button', { name: 'End and summarise' }).click();
          road.sessionEnded();
        },
      },
    ],
  },
  {
    id: 'documents',
    prepare: (road) => dashboard(road, 'Documents'),
    scenes: [
      { say: 'Your documents are the notes and files Velmo uses next to your CV.' },
      {
        say: 'Add a job advert, research on the company, or stories you want to tell.',
        act: async ({ page, point }) => {
          const file = page.locator('input[type=file]').first();
          if (!(await file.count())) return;
          const notes = join(tmpdir(), 'Northwind Labs notes.txt');
          writeFileSync(notes, 'Northwind Labs moved its payment platform to Kubernetes in 2025.\n');
          await file.setInputFiles(notes);
          await point(page.getByText('Northwind Labs notes', { exact: false }), { optional: true });
        },
      },
      { say: 'Scanned pages and photos of printed pages are read too.' },
      { say: 'Velmo draws on all of them whenever it answers.' },
    ],
  },
  {
    id: 'after',
    prepare: async (road) => {
      await road.session();
      // Loaded again, so that the lists hold every interview the chapters before made.
      await road.page.goto('/dashboard');
      await dashboard(road, 'History');
    },
    scenes: [
      {
        say: 'After the interview, open History in the menu.',
        act: async (road) => void (await road.point(section(road.page, 'History'), { optional: true })),
      },
      {
        say: 'Every interview is here. Search by name, company, role or language.',
        act: async ({ page, point }) => {
          const search = page.getByLabel('Search interviews');
          if (await point(search, { optional: true })) {
            await search.pressSequentially('Northwind', { delay: 60 });
          }
        },
      },
      {
        say: 'An interview that is still open can be rejoined, if you left it by mistake.',
        act: async ({ page, point }) =>
          void (await point(page.getByRole('button', { name: 'Rejoin' }), { optional: true })),
      },
      {
        say: 'A finished one has its summary: what was discussed, and what to work on next.',
        act: async (road) => {
          await road.point(road.page.getByRole('button', { name: /summary/i }), { optional: true });
          await road.picture('history');
        },
      },
    ],
  },
  {
    id: 'phone',
    prepare: async (road) => {
      await road.page.goto(`/session/${await road.session()}`);
      await road.page.getByLabel('Type a question').waitFor();
    },
    scenes: [
      { say: 'Your phone can show the answers while your laptop listens to the call.' },
      {
        say: 'In the live interview on the laptop, press Also on your phone.',
        act: async ({ page, point }) =>
          void (await point(page.getByText('Also on your phone'), { optional: true })),
      },
      { say: "Scan the code with your phone's camera, on the same network, and the interview opens there." },
      {
        say: 'Each question and its answer appear on the phone within seconds.',
        act: async (road) => {
          await road.page.goto(`/session/${await road.session()}/mobile`);
          await road.page.waitForLoadState('networkidle');
        },
      },
      { say: 'The phone view is a page of its own, so nothing of it shows on the laptop you share.' },
    ],
  },
  {
    id: 'browser',
    prepare: (road) => dashboard(road),
    scenes: [
      { say: 'Velmo also runs in your browser, for interviews in Google Meet, Teams or Zoom on the web.' },
      {
        say: 'Open it in a browser window of its own, sign in, and start or rejoin the interview.',
        act: async (road) => {
          await road.page.goto(`/session/${await road.session()}`);
          await road.page.getByLabel('Type a question').waitFor();
        },
      },
      {
        say: 'Keep that window beside the meeting. When it is narrow, Answers and Conversation become tabs.',
        act: async (road) => {
          await road.windowWidth(480);
          await road.pictureAt('browser', `/session/${await road.session()}`, { width: 420, height: 760 });
        },
      },
      {
        say: 'The browser asks for your microphone once. Use speakers rather than headphones, so it hears the call.',
      },
      {
        say: 'Share a tab rather than your whole screen, and Velmo stays out of what you share.',
      },
      {
        say: 'That is Velmo. Good luck with your interview.',
        act: (road) => road.windowWidth(),
      },
    ],
  },
];
