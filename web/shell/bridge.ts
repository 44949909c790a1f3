// The desktop shell injects `window.velmoShell` into pages of the embedded front end before
// their own scripts run. Its presence is the one test for running inside the desktop app.

export type Unlisten = () => void;

export interface VelmoShellBridge {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten;
  openUrl(url: string): Promise<void>;
  readonly app: { readonly name: string; readonly version: string };
}

declare global {
  interface Window {
    velmoShell?: VelmoShellBridge;
  }
}

export function shellBridge(): VelmoShellBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.velmoShell;
}

export function isDesktopShell(): boolean {
  return shellBridge() !== undefined;
}

/** Calls a shell command; outside the desktop app it fails with a sentence instead. */
export function invokeShell<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = shellBridge();
  if (!bridge) {
    return Promise.reject(new Error('This needs the Velmo desktop app.'));
  }
  return bridge.invoke<T>(command, args);
}

/** Subscribes to a shell event; outside the desktop app nothing ever arrives. */
export function listenShell<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  const bridge = shellBridge();
  return bridge ? bridge.listen<T>(event, handler) : () => {};
}
