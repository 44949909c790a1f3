// The desktop shell injects `window.velmoShell` into pages of the embedded front end before
// their own scripts run. Its presence is the one test for running inside the desktop app.

export type Unlisten = () => void;

/** An audio input as the shell lists it. */
export interface AudioDevice {
  name: string;
  is_input: boolean;
}

/** What the computer offers for listening. */
export interface AudioSetup {
  inputs: string[];
  default_input: string | null;
  /** Whether the call's sound can be captured here at all (not whether it is permitted). */
  system_audio: boolean;
}

/** Half a second or so of one capture's sound. */
export interface AudioChunk {
  source: string;
  /** Samples per second. */
  rate: number;
  /** Base64 of mono signed 16-bit little-endian samples. */
  pcm: string;
}

type NoArgs = Record<string, never>;

/** Every command of the shell: what it takes and what it answers with. */
export interface ShellCommands {
  is_hidden: { args: NoArgs; result: boolean };
  set_hidden: { args: { hidden: boolean }; result: boolean };
  /** Null, or once a sentence saying the desktop will not keep the panel on top. */
  open_panel: { args: { sessionId: string }; result: null | string };
  close_panel: { args: NoArgs; result: null };
  is_panel_open: { args: NoArgs; result: boolean };
  list_audio_devices: { args: NoArgs; result: AudioDevice[] };
  audio_setup: { args: NoArgs; result: AudioSetup };
  start_audio_capture: { args: { source?: string; deviceName?: string | null }; result: string };
  start_system_audio: { args: NoArgs; result: string };
  stop_audio_capture: { args: { source?: string }; result: string };
  detect_active_meetings: { args: NoArgs; result: string[] };
  /** Base64 of a PNG file. */
  /** leave_out_velmo: the screen without Velmo's own windows (a screenshot question). */
  capture_screen: { args: NoArgs | { leave_out_velmo: boolean }; result: string };
  /** Base64 of a PNG file. */
  capture_app_window: { args: NoArgs; result: string };
  /** Broadcasts "answer-ready" to every window. */
  announce_answer: { args: { sessionId: string; answer: object }; result: null };
}

/** Every event the shell sends to the windows, with its payload. */
export interface ShellEvents {
  'audio-chunk': AudioChunk;
  'panel-opened': null;
  'panel-closed': null;
  /** A session's newest answer, as the console learnt of it. */
  'answer-ready': { session_id: string; answer: unknown };
}

export type ShellCommand = keyof ShellCommands;
export type ShellEvent = keyof ShellEvents;
export type CommandArgs<C extends ShellCommand> = ShellCommands[C]['args'];
export type CommandResult<C extends ShellCommand> = ShellCommands[C]['result'];

/** The arguments of a call: optional where the command needs none. */
type ArgsOf<C extends ShellCommand> =
  Record<string, never> extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];

export interface VelmoShellBridge {
  invoke<C extends ShellCommand>(command: C, ...args: ArgsOf<C>): Promise<CommandResult<C>>;
  listen<E extends ShellEvent>(event: E, handler: (payload: ShellEvents[E]) => void): Unlisten;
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
export function invokeShell<C extends ShellCommand>(
  command: C,
  ...args: ArgsOf<C>
): Promise<CommandResult<C>> {
  const bridge = shellBridge();
  if (!bridge) {
    return Promise.reject(new Error('This needs the Velmo desktop app.'));
  }
  // The shell reads a missing argument object as an empty one; send one always all the same.
  return bridge.invoke(command, ...((args.length ? args : [{}]) as ArgsOf<C>));
}

/** Subscribes to a shell event; outside the desktop app nothing ever arrives. */
export function listenShell<E extends ShellEvent>(
  event: E,
  handler: (payload: ShellEvents[E]) => void,
): Unlisten {
  const bridge = shellBridge();
  return bridge ? bridge.listen(event, handler) : () => {};
}
