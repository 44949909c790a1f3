import { describe, expect, expectTypeOf, it } from 'vitest';

import { fakeShell } from '../test/shell';
import { type AudioChunk, type AudioSetup, invokeShell, listenShell } from './bridge';

describe('the shell bridge', () => {
  it('knows every command and event by name, with their arguments and answers', async () => {
    const shell = fakeShell({ is_hidden: () => true });
    const calls = {
      // @ts-expect-error no such command
      unknown: () => invokeShell('nonexistent'),
      // @ts-expect-error open_panel needs the session
      noSession: () => invokeShell('open_panel'),
      // @ts-expect-error hidden is a boolean
      wrongType: () => invokeShell('set_hidden', { hidden: 'true' }),
      // @ts-expect-error stop_audio_capture takes its source in an object
      notAnObject: () => invokeShell('stop_audio_capture', 'mic'),
      // @ts-expect-error is_hidden takes nothing
      extra: () => invokeShell('is_hidden', { hidden: true }),
      // @ts-expect-error no such event
      unknownEvent: () => listenShell('audio-chunks', () => {}),
    };
    expect(Object.keys(calls)).toHaveLength(6); // written down to be checked, never run

    expectTypeOf(invokeShell('audio_setup')).resolves.toEqualTypeOf<AudioSetup>();
    expectTypeOf(invokeShell('capture_screen')).resolves.toEqualTypeOf<string>();
    expectTypeOf(listenShell<'audio-chunk'>)
      .parameter(1)
      .toEqualTypeOf<(payload: AudioChunk) => void>();

    await expect(invokeShell('is_hidden')).resolves.toBe(true);
    expect(shell.invoke).toHaveBeenCalledWith('is_hidden', {});
  });

  it('fails a command with a sentence outside the desktop app, where no event arrives', async () => {
    await expect(invokeShell('is_hidden')).rejects.toThrow('This needs the Velmo desktop app.');
    expect(listenShell('panel-opened', () => {})).toBeTypeOf('function');
  });
});
