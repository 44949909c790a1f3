import { describe, expect, it } from 'vitest';

import { servedOrigin } from './servedOrigin';

describe('servedOrigin', () => {
  const local = 'http://localhost:8765';
  it.each([
    // A phone that opened the app at the computer's network address talks to it there.
    [local, 'http:', '192.168.1.20:8765', 'http://192.168.1.20:8765'],
    [local, 'http:', '127.0.0.2:8765', 'http://127.0.0.2:8765'],
    [local, 'http:', '127.0.0.1:8765', 'http://127.0.0.1:8765'],
    [local, 'http:', 'localhost:8765', local],
    // The dev server, the desktop app and other sites keep the origin the build names.
    [local, 'http:', 'localhost:3000', local],
    [local, 'velmo:', 'localhost', local],
    [local, 'https:', '192.168.1.20:8765', local],
    ['https://api.korvane.example', 'https:', 'app.korvane.example', 'https://api.korvane.example'],
    ['http://api.example:8765', 'http:', '192.168.1.20:8765', 'http://api.example:8765'],
    ['http://localhost', 'http:', '10.0.0.5', 'http://10.0.0.5'],
  ])('%s seen from %s//%s is %s', (built, protocol, host, expected) => {
    expect(servedOrigin(built, { protocol, host })).toBe(expected);
  });

  it('keeps the build origin without a page', () => {
    expect(servedOrigin(local, undefined)).toBe(local);
  });
});
