// The dashboard with 200 sessions and 20 documents in headless Chromium, served by a real
// velmo-assistant: how long from a list's reply to the frame that shows its section, and from
// a keystroke in the history search to the frame that shows the matches. The lists are fixed
// replies (the service itself hands out at most 50 sessions), so every run draws the same rows.
//   cd web && npx vitest run --config bench/vitest.bench.config.ts dashboard
import type { CDPSession, Page, Route } from 'playwright-core';
import { expect, it } from 'vitest';

import { signInThroughConnectPage, startWebApp, webAppMissing } from '../e2e/web/service';

const SESSIONS = 200;
const DOCUMENTS = 20;
const LOADS = 15;
const QUERY = 'platform engineer';

const COMPANIES = ['Acme', 'Globex', 'Initech', 'Umbrella', 'Hooli', 'Stark', 'Wayne', 'Tyrell'];
const ROLES = ['Platform engineer', 'Product manager', 'Data analyst', 'Engineering manager', 'Designer'];
const LANGUAGES = ['en', 'de', 'fr', 'es', 'nl', 'ja'];
const SUMMARY =
  'The interviewer asked about migrations, on-call duty and working with product managers. You ' +
  'told the story of the ledger migration and the team you coached. Follow up on the salary range ' +
  'and the start date. '.repeat(3);

function sessionsReply(): string {
  const start = Date.UTC(2026, 0, 1);
  const sessions = Array.from({ length: SESSIONS }, (_, i) => {
    const role = ROLES[i % ROLES.length];
    const company = COMPANIES[i % COMPANIES.length];
    const open = i === 0;
    return {
      id: SESSIONS - i,
      title: `${role} · ${company}`,
      mode: i % 3 === 0 ? 'coding' : 'non-coding',
      language: LANGUAGES[i % LANGUAGES.length],
      company,
      role,
      created_at: new Date(start - i * 86_400_000).toISOString(),
      closed_at: open ? null : new Date(start - i * 86_400_000 + 3_600_000).toISOString(),
      is_open: open,
      summary: open ? null : SUMMARY,
      max_minutes: 60,
      can_extend: false,
      auto_answer: true,
    };
  });
  return JSON.stringify({ sessions });
}

function documentsReply(): string {
  const documents = Array.from({ length: DOCUMENTS }, (_, i) => ({
    id: DOCUMENTS - i,
    filename: i % 4 === 0 ? `page ${i}.png` : `research ${i}.pdf`,
    size: 20_000 + i,
    characters: 6_000 + i * 100,
    created_at: new Date(Date.UTC(2026, 0, 1) - i * 86_400_000).toISOString(),
  }));
  return JSON.stringify({ documents });
}

/** Serves the two lists; `hold` keeps a reply back until the returned release is called. */
function serveLists(page: Page) {
  const replies = { sessions: sessionsReply(), documents: documentsReply() };
  let held: { list: keyof typeof replies; release: Promise<void> } | null = null;
  const handle = (list: keyof typeof replies) => async (route: Route) => {
    if (route.request().method() !== 'GET') return route.continue();
    if (held?.list === list) await held.release;
    await route.fulfill({ status: 200, contentType: 'application/json', body: replies[list] });
  };
  return Promise.all([
    page.route('**/api/v1/velmo/console/sessions?limit=*', handle('sessions')),
    page.route('**/api/v1/velmo/console/documents', handle('documents')),
  ]).then(() => ({
    hold(list: keyof typeof replies): () => void {
      let release = () => {};
      held = { list, release: new Promise((done) => (release = done)) };
      return () => {
        release();
        held = null;
      };
    },
  }));
}

interface Timing {
  /** Until the rows are in the document: the reply read, the lists adapted, React's render. */
  committed: number;
  /** Until the frame that shows them has been drawn. */
  painted: number;
}

/**
 * Watches the page for `rows` rows of `selector`, to time from the end of the reply from `url`
 * to the change that put them in the document and to the end of the frame that drew them.
 */
function armSectionPaint(page: Page, url: string, selector: string, rows: number): Promise<void> {
  return page.evaluate(
    ({ url, selector, rows }) => {
      (window as unknown as { paintTiming?: Promise<Timing> }).paintTiming = new Promise<Timing>((done) => {
        let committed = 0;
        const complete = () => document.querySelectorAll(selector).length === rows;
        new MutationObserver((_, observer) => {
          if (!complete()) return;
          committed = performance.now();
          observer.disconnect();
          requestAnimationFrame(() => {
            const after = new MessageChannel();
            after.port1.onmessage = () => {
              const painted = performance.now();
              const reply = performance
                .getEntriesByType('resource')
                .filter((entry) => entry.name.includes(url))
                .at(-1) as PerformanceResourceTiming;
              done({ committed: committed - reply.responseEnd, painted: painted - reply.responseEnd });
            };
            after.port2.postMessage(0);
          });
        }).observe(document.body, { childList: true, subtree: true });
      });
    },
    { url, selector, rows },
  );
}

const paintTiming = (page: Page) =>
  page.evaluate(() => (window as unknown as { paintTiming: Promise<Timing> }).paintTiming);

/** Installs the timing of the next keystroke: from the key's event to the commit and the frame. */
function armKeystroke(page: Page): Promise<void> {
  return page.evaluate(() => {
    const w = window as unknown as { keyTiming?: Promise<Timing> };
    w.keyTiming = new Promise<Timing>((done) => {
      addEventListener(
        'keydown',
        (key) => {
          addEventListener(
            'input',
            () => {
              // React commits a keystroke's change before the next task; layout is forced here
              // so that its cost counts as well.
              queueMicrotask(() => {
                document.documentElement.getBoundingClientRect();
                const committed = performance.now() - key.timeStamp;
                requestAnimationFrame(() => {
                  const after = new MessageChannel();
                  after.port1.onmessage = () =>
                    done({ committed, painted: performance.now() - key.timeStamp });
                  after.port2.postMessage(0);
                });
              });
            },
            { once: true },
          );
        },
        { once: true, capture: true },
      );
    });
  });
}

const keyTiming = (page: Page) =>
  page.evaluate(() => (window as unknown as { keyTiming: Promise<Timing> }).keyTiming);

function summary(label: string, timings: Timing[]): string {
  const stat = (pick: (t: Timing) => number) => {
    const sorted = timings.map(pick).sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    return `median ${median.toFixed(1)} ms, worst ${sorted.at(-1)!.toFixed(1)} ms`;
  };
  return `${label.padEnd(44)} committed ${stat((t) => t.committed)}; painted ${stat((t) => t.painted)}`;
}

async function measure(cdp: CDPSession, page: Page, rate: number): Promise<string[]> {
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  const lists = await serveLists(page);
  const lines: string[] = [];
  for (const [section, button, url, selector, rows] of [
    ['history', /^History/, 'console/sessions', '.ve-dash-sessions li', SESSIONS],
    ['documents', /^Documents/, 'console/documents', '.ve-dash-doc-list li', DOCUMENTS],
  ] as const) {
    const timings: Timing[] = [];
    for (let load = 0; load < LOADS; load++) {
      const release = lists.hold(section === 'history' ? 'sessions' : 'documents');
      await page.goto('/dashboard');
      await page.getByRole('button', { name: button }).click();
      await armSectionPaint(page, url, selector, rows);
      release();
      timings.push(await paintTiming(page));
    }
    lines.push(summary(`${section} section, reply to paint (${rows} rows)`, timings));
  }

  await page.getByRole('button', { name: /^History/ }).click();
  const search = page.getByLabel('Search interviews');
  await search.focus();
  const keys: Timing[] = [];
  for (const key of [...QUERY, ...Array<string>(QUERY.length).fill('Backspace')]) {
    await armKeystroke(page);
    await page.keyboard.press(key === ' ' ? 'Space' : key);
    keys.push(await keyTiming(page));
  }
  expect(await search.inputValue()).toBe('');
  lines.push(summary(`search keystroke (${keys.length} keys, ${SESSIONS} rows)`, keys));
  await page.unrouteAll();
  return lines.map((line) => `CPU ${rate}x slower: ${line}`);
}

it.skipIf(webAppMissing() !== '')('times the dashboard with 200 sessions and 20 documents', async () => {
  const app = await startWebApp({ context: { viewport: { width: 1280, height: 900 } } });
  try {
    const page = await app.context.newPage();
    await signInThroughConnectPage(page, app.service);
    const cdp = await app.context.newCDPSession(page);
    const lines = [...(await measure(cdp, page, 1)), ...(await measure(cdp, page, 4))];
    console.log(lines.join('\n'));
  } finally {
    await app.stop();
  }
});
