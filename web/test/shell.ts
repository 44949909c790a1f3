import { vi } from 'vitest';

import { APP_NAME, APP_VERSION } from '../config';
import type { VelmoShellBridge } from '../shell/bridge';

/** A stand-in for the desktop shell's injected bridge, answering commands from a table. */
export function fakeShell(commands: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const bridge = {
    invoke: vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
      const body = commands[command];
      if (!body) throw `Command ${command} not found.`;
      return body(args);
    }),
    listen: vi.fn(() => () => {}),
    openUrl: vi.fn(async () => {}),
    app: { name: APP_NAME, version: APP_VERSION },
  };
  window.velmoShell = bridge as unknown as VelmoShellBridge;
  return bridge;
}
