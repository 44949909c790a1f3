#!/usr/bin/env node
// Drives an installed desktop app through WebKitWebDriver (its W3C protocol over loopback, no
// client library): waits for the sign-in screen, signs in with the demo account that the app's
// own velmo-assistant created, and waits for the dashboard. With --screenshots DIR it saves the
// sign-in screen and the dashboard as PNG files (the metainfo's screenshots). Run under an X
// server with XDG_DATA_HOME set to the home the app and its service use. Usage:
//   drive-app.mjs BINARY [--screenshots DIR]
import { spawn } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';

const [binary, flag, screenshotDir] = process.argv.slice(2);
if (!binary || (flag && (flag !== '--screenshots' || !screenshotDir))) {
  console.error('Usage: drive-app.mjs BINARY [--screenshots DIR]');
  process.exit(2);
}
const dataHome = process.env.XDG_DATA_HOME;
if (!dataHome || !process.env.DISPLAY) {
  console.error('Run drive-app.mjs under an X server (DISPLAY) with XDG_DATA_HOME set to the app’s home.');
  process.exit(2);
}

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function call(base, method, path, body) {
  const answer = await fetch(base + path, {
    method,
    headers: body ? { 'content-type': 'application/json' } : undefined,
    body: body ? JSON.stringify(body) : undefined,
  });
  const reply = await answer.json();
  if (!answer.ok) throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(reply.value)}`);
  return reply.value;
}

const port = await freePort();
const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: ['ignore', 'ignore', 'inherit'] });
const server = `http://127.0.0.1:${port}`;
let session = '';
try {
  for (let i = 0; i < 100; i += 1) {
    const up = await fetch(`${server}/status`).then(
      (answer) => answer.ok,
      () => false,
    );
    if (up) break;
    await sleep(100);
  }
  const created = await call(server, 'POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
  });
  session = `/session/${created.sessionId}`;
  const app = (method, path, body) => call(server, method, session + path, body);
  // Finding an element waits for it up to this long: the first screen, then the dashboard.
  await app('POST', '/timeouts', { implicit: 30_000 });
  const find = async (xpath) => (await app('POST', '/element', { using: 'xpath', value: xpath }))[ELEMENT];
  const shoot = async (name) => {
    if (!screenshotDir) return;
    mkdirSync(screenshotDir, { recursive: true });
    writeFileSync(join(screenshotDir, name), Buffer.from(await app('GET', '/screenshot'), 'base64'));
  };
  if (screenshotDir) await app('POST', '/window/rect', { width: 1280, height: 800 });

  await find("//h1[contains(normalize-space(.), 'Welcome to Velmo')]");
  const email = await find("//input[@id='si-email']");
  await shoot('sign-in.png');
  console.log('The installed app shows the sign-in screen.');

  const password = readFileSync(join(dataHome, 'velmo-assistant', 'demo-password.txt'), 'utf8').trim();
  await app('POST', `/element/${email}/value`, { text: 'demo@velmo.local' });
  await app('POST', `/element/${await find("//input[@id='si-password']")}/value`, { text: password });
  await app(
    'POST',
    `/element/${await find("//button[@type='submit' and normalize-space(.)='Sign in']")}/click`,
    {},
  );
  await find("//*[contains(normalize-space(.), 'New interview')]");
  const url = await app('GET', '/url');
  if (!url.endsWith('/dashboard')) throw new Error(`Signing in led to ${url}, not the dashboard.`);
  await sleep(screenshotDir ? 1000 : 0); // let the dashboard's lists fill before the picture
  await shoot('dashboard.png');
  console.log('Signed in with the demo account of the installed service: the dashboard is open.');
} finally {
  if (session) await call(server, 'DELETE', session).catch(() => undefined);
  driver.kill();
}
