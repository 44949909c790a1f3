import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { Blob as NodeBlob, File as NodeFile } from 'node:buffer';
import { afterAll, afterEach, beforeAll } from 'vitest';

import { sent, server } from './server';

// jsdom brings its own FormData, Blob and File, which Node's fetch cannot read (file names are
// lost on the wire). Use the fetch's own, as a browser has one set for both.
const nodeForm = await new Response(new URLSearchParams('a=1')).formData();
globalThis.FormData = nodeForm.constructor as typeof FormData;
globalThis.Blob = NodeBlob as unknown as typeof Blob;
globalThis.File = NodeFile as unknown as typeof File;

// A busy two-core machine runs many test files at once: waiting for the screen gets room, so a
// slow turn is not read as a fault. No test depends on how long anything takes.
configure({ asyncUtilTimeout: 5000 });

beforeAll(() => server.listen({ onUnhandledRequest: 'error' }));

afterEach(async () => {
  cleanup();
  // Lets a finished token refresh drop its shared promise, as the next turn of the page would.
  await new Promise((resolve) => setTimeout(resolve, 0));
  server.resetHandlers();
  sent.length = 0;
  localStorage.clear();
  sessionStorage.clear();
  delete window.velmoShell;
  window.history.replaceState(null, '', '/');
});

afterAll(() => server.close());
