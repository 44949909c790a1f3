import { vi } from 'vitest';

import { APP_NAME, APP_VERSION } from '../config';
import type { VelmoShellBridge } from '../shell/bridge';

type Handler = (payload: unknown) => void;

/**
 * A stand-in for the desktop shell's injected bridge, answering commands from a table and
 * delivering the events a test emits to the listeners the page holds.
 */
export function fakeShell(commands: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const handlers = new Map<string, Set<Handler>>();
  const bridge = {
    invoke: vi.fn(async (command: string, args: Record<string, unknown> = {}) => {
      const body = commands[command];
      if (!body) throw `Command ${command} not found.`;
      return body(args);
    }),
    listen: vi.fn((event: string, handler: Handler) => {
      const set = handlers.get(event) ?? new Set<Handler>();
      set.add(handler);
      handlers.set(event, set);
      return () => {
        set.delete(handler);
      };
    }),
    openUrl: vi.fn(async () => {}),
    app: { name: APP_NAME, version: APP_VERSION },
    /** Sends an event to every listener the page holds. */
    emit: (event: string, payload?: unknown) => handlers.get(event)?.forEach((handler) => handler(payload)),
    listeners: (event: string) => handlers.get(event)?.size ?? 0,
    /** The arguments of each call of `command`, in order. */
    calls: (command: string) =>
      bridge.invoke.mock.calls.filter(([name]) => name === command).map(([, args]) => args ?? {}),
  };
  window.velmoShell = bridge as unknown as VelmoShellBridge;
  return bridge;
}
