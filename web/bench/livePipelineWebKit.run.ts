// Builds the pipeline timing harness for the browser, runs it in WebKitGTK's MiniBrowser (the
// engine of the desktop app's web view) through WebKitWebDriver, and prints the figures.
import { type ChildProcess, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { Builder } from 'selenium-webdriver';
import { build, type Rolldown } from 'vite';
import { expect, it } from 'vitest';

import type { LivePipelineFigures } from './livePipelineRun';

const here = dirname(fileURLToPath(import.meta.url));
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const address = probe.address();
      probe.close(() => done(typeof address === 'object' && address ? address.port : 0));
    });
  });
}

async function harnessScript(): Promise<string> {
  const output = (await build({
    configFile: false,
    logLevel: 'warn',
    build: {
      write: false,
      minify: true,
      lib: { entry: join(here, 'livePipelineRun.ts'), formats: ['iife'], name: 'VelmoBench' },
    },
  })) as Rolldown.RolldownOutput | Rolldown.RolldownOutput[];
  const [first] = Array.isArray(output) ? output : [output];
  return first.output.find((piece) => piece.type === 'chunk')!.code;
}

const table = (figures: LivePipelineFigures) =>
  Object.entries(figures)
    .map(
      ([stage, { median, worst }]) =>
        `${stage.padEnd(14)} median ${median.toFixed(4)} ms  worst batch ${worst.toFixed(4)} ms`,
    )
    .join('\n');

it('times the listening pipeline in WebKitGTK', async () => {
  expect(existsSync(MINIBROWSER), `${MINIBROWSER} is missing`).toBe(true);
  const children: ChildProcess[] = [];
  const env = { ...process.env };
  if (!env.DISPLAY) {
    // Xvfb picks a free display and writes its number to fd 3.
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    children.push(xvfb);
    const display = await new Promise<string>((done, fail) => {
      let text = '';
      xvfb.stdio[3]!.on('data', (data: Buffer) => {
        text += data.toString();
        if (text.includes('\n')) done(`:${text.trim()}`);
      });
      xvfb.once('exit', () => fail(new Error('Xvfb did not start.')));
    });
    env.DISPLAY = display;
  }
  const port = await freePort();
  children.push(spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' }));
  const server = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i += 1) {
    if (
      await fetch(`${server}/status`).then(
        (r) => r.ok,
        () => false,
      )
    )
      break;
    await new Promise((wait) => setTimeout(wait, 100));
  }
  const script = await harnessScript();
  const driver = await new Builder()
    .usingServer(server)
    .withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] },
    })
    .build();
  try {
    await driver.manage().setTimeouts({ script: 280_000 });
    const figures = await driver.executeScript<LivePipelineFigures>(
      `${script}; return VelmoBench.measureLivePipeline(10000);`,
    );
    const agent = await driver.executeScript<string>('return navigator.userAgent;');
    console.log(`${agent}\n${table(figures)}`);
    expect(figures.handleChunk.median).toBeGreaterThan(0);
  } finally {
    await driver.quit().catch(() => undefined);
    for (const child of children) child.kill();
  }
});
