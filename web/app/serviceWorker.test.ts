import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import workerScript from '../public/sw.js?raw';
import { stampBuild, stampServiceWorker } from '../serviceWorkerBuild';

const ORIGIN = 'https://app.velmo.example';

/** Runs the worker script against a fake worker scope and cache storage. */
function startWorker(cached: Record<string, Response> = {}, script = workerScript) {
  const handlers: Record<string, (event: unknown) => void> = {};
  const stored: Record<string, Response> = { ...cached };
  const cache = {
    addAll: vi.fn(async (urls: string[]) => {
      for (const url of urls) stored[`${ORIGIN}${url}`] = await network(new Request(`${ORIGIN}${url}`));
    }),
    put: vi.fn(async (request: Request, response: Response) => {
      stored[request.url] = response;
    }),
  };
  const caches = {
    open: vi.fn(async () => cache),
    keys: vi.fn(async () => ['ai-velmo-v0', 'ai-velmo-v1', 'ai-velmo-v1-3f2a', 'other']),
    delete: vi.fn(async () => true),
    match: vi.fn(async (request: Request | string) => {
      const url = typeof request === 'string' ? `${ORIGIN}${request}` : request.url;
      return stored[url];
    }),
  };
  const self = {
    location: new URL(ORIGIN),
    addEventListener: (name: string, handler: (event: unknown) => void) => (handlers[name] = handler),
    skipWaiting: vi.fn(),
    clients: { claim: vi.fn(async () => {}) },
  };
  const network = vi.fn<(request: Request) => Promise<Response>>(async (request) => ok('file', request.url));
  new Function('self', 'caches', 'fetch', script)(self, caches, network);

  /** Sends a fetch through the worker: its answer, or undefined when it left it to the browser. */
  const fetchThrough = async (url: string, init: RequestInit & { mode?: string } = {}) => {
    let answer: Promise<Response> | undefined;
    const request = Object.assign(new Request(url, { method: init.method }), {});
    Object.defineProperty(request, 'mode', { value: init.mode ?? 'cors' });
    handlers.fetch({ request, respondWith: (promise: Promise<Response>) => (answer = promise) });
    return answer ? await answer : undefined;
  };
  return { handlers, cache, caches, self, network, stored, fetchThrough };
}

function ok(text: string, url = `${ORIGIN}/x`) {
  return Object.defineProperty(new Response(text), 'url', { value: url });
}

const CORE = [
  '/',
  '/index.html',
  '/manifest.json',
  '/icon-192.png',
  '/icon-512.png',
  '/apple-touch-icon.png',
  '/theme-boot.js',
];

async function install(worker: ReturnType<typeof startWorker>) {
  let installed: Promise<unknown> = Promise.resolve();
  worker.handlers.install({ waitUntil: (p: Promise<unknown>) => (installed = p) });
  await installed;
}

describe('the service worker', () => {
  let worker: ReturnType<typeof startWorker>;
  beforeEach(() => {
    worker = startWorker();
  });

  it('caches the core files on install and drops other caches on activate', async () => {
    let installed: Promise<unknown> = Promise.resolve();
    worker.handlers.install({ waitUntil: (p: Promise<unknown>) => (installed = p) });
    await installed;
    expect(worker.cache.addAll).toHaveBeenCalledWith(expect.arrayContaining(CORE));
    expect(worker.self.skipWaiting).toHaveBeenCalled();
    let activated: Promise<unknown> = Promise.resolve();
    worker.handlers.activate({ waitUntil: (p: Promise<unknown>) => (activated = p) });
    await activated;
    expect(worker.caches.open).toHaveBeenCalledWith('ai-velmo-v1-development');
    expect(worker.caches.delete.mock.calls).toEqual([
      ['ai-velmo-v0'],
      ['ai-velmo-v1'],
      ['ai-velmo-v1-3f2a'],
      ['other'],
    ]);
    expect(worker.self.clients.claim).toHaveBeenCalled();
  });

  it.each([
    ['a service call under /api/', `${ORIGIN}/api/v1/velmo/console/sessions`, 'GET'],
    ['a socket path', `${ORIGIN}/socket.io/?x=1`, 'GET'],
    ['another origin', 'https://api.velmo.example/api/v1/auth/me', 'GET'],
    ['a POST', `${ORIGIN}/upload`, 'POST'],
  ])('leaves %s to the browser', async (_, url, method) => {
    expect(await worker.fetchThrough(url, { method })).toBeUndefined();
    expect(worker.network).not.toHaveBeenCalled();
  });

  it('serves navigations from the network, and the cached host page when offline', async () => {
    worker = startWorker({ [`${ORIGIN}/index.html`]: ok('cached host page') });
    worker.network.mockResolvedValueOnce(ok('fresh page'));
    expect(await (await worker.fetchThrough(`${ORIGIN}/dashboard`, { mode: 'navigate' }))!.text()).toBe(
      'fresh page',
    );
    worker.network.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    expect(await (await worker.fetchThrough(`${ORIGIN}/session/1`, { mode: 'navigate' }))!.text()).toBe(
      'cached host page',
    );
  });

  it('answers other files from the cache, else the network, keeping good answers of its own origin', async () => {
    const url = `${ORIGIN}/assets/index.js`;
    worker.network.mockResolvedValueOnce(ok('script', url));
    expect(await (await worker.fetchThrough(url))!.text()).toBe('script');
    await vi.waitFor(() => expect(worker.cache.put).toHaveBeenCalledTimes(1));
    expect(await (await worker.fetchThrough(url))!.text()).toBe('script');
    expect(worker.network).toHaveBeenCalledTimes(1);

    worker.network.mockResolvedValueOnce(
      Object.defineProperty(new Response('gone', { status: 404 }), 'url', { value: `${ORIGIN}/missing.png` }),
    );
    expect((await worker.fetchThrough(`${ORIGIN}/missing.png`))!.status).toBe(404);
    expect(worker.cache.put).toHaveBeenCalledTimes(1);
  });
});

describe('the service worker of a build', () => {
  const stamped = stampServiceWorker(workerScript, '9c1e', ['/assets/index-Ab1.js', '/assets/index-Cd2.css']);

  it('keeps the app’s own files from the first visit on, so an offline start shows the app', async () => {
    const worker = startWorker({}, stamped);
    await install(worker);
    expect(worker.caches.open).toHaveBeenCalledWith('ai-velmo-v1-9c1e');
    expect(worker.cache.addAll).toHaveBeenCalledWith([
      ...CORE,
      '/assets/index-Ab1.js',
      '/assets/index-Cd2.css',
    ]);
    worker.network.mockRejectedValue(new TypeError('Failed to fetch'));
    expect(await (await worker.fetchThrough(`${ORIGIN}/session/1`, { mode: 'navigate' }))!.text()).toBe(
      'file',
    );
    for (const file of ['/assets/index-Ab1.js', '/theme-boot.js']) {
      expect((await worker.fetchThrough(`${ORIGIN}${file}`))!.url).toBe(`${ORIGIN}${file}`);
    }
  });

  it('is versioned by what the build wrote, and lists every built asset', () => {
    const dist = mkdtempSync(join(tmpdir(), 'velmo-dist-'));
    try {
      mkdirSync(join(dist, 'assets'));
      writeFileSync(join(dist, 'sw.js'), workerScript);
      writeFileSync(join(dist, 'index.html'), '<script src="/assets/index-Ab1.js"></script>');
      writeFileSync(join(dist, 'theme-boot.js'), 'one');
      writeFileSync(join(dist, 'assets', 'index-Ab1.js'), 'app');
      stampBuild(dist);
      const first = readFileSync(join(dist, 'sw.js'), 'utf8');
      expect(first).toContain("var BUILD_FILES = ['/assets/index-Ab1.js'];");

      writeFileSync(join(dist, 'sw.js'), workerScript);
      writeFileSync(join(dist, 'theme-boot.js'), 'two'); // a file without a hash in its name
      stampBuild(dist);
      const second = readFileSync(join(dist, 'sw.js'), 'utf8');
      const version = (script: string) => /var BUILD = '([0-9a-f]+)';/.exec(script)?.[1];
      expect(version(first)).toMatch(/^[0-9a-f]{12}$/);
      expect(version(second)).toMatch(/^[0-9a-f]{12}$/);
      expect(version(second)).not.toBe(version(first));
    } finally {
      rmSync(dist, { recursive: true, force: true });
    }
  });
});
