import type { VoiceStatus } from './soundCheckTypes';

export const SUBTITLE_WITH_CALL = 'Talk for a few seconds, then play a video with speech';
export const SUBTITLE_MIC_ONLY = 'Talk for a few seconds';
export const SUBTITLE_END = '. Takes 10 seconds. Free.';

export const MIC_LABEL = 'Your microphone';
export const CALL_LABEL = 'The call (interviewer)';
export const NO_WORDS = 'No words heard. Check the device and try again.';
export const MODEL_MEANWHILE = 'The check hears words once it is there; the meters work now.';

export const VOICE_LINES: Record<Exclude<VoiceStatus, ''>, string> = {
  short:
    'Talk for at least 3 seconds so Velmo learns your voice and can tell you apart from the interviewer.',
  new: 'Velmo saved your voice. It can now tell you apart from the interviewer, even with one microphone.',
  saved: 'Velmo knows your voice. Run the check again to update it.',
};

export const callFailedNote = (reason: string) =>
  `Velmo could not hear the call (${reason}). Your microphone was still tested.`;

export const MIC_STOPPED =
  'No sound came from your microphone at the end of the check. Check that it is plugged in and that the sound system is running (on Linux PulseAudio or PipeWire), then press Test again.';
export const CALL_STOPPED =
  'No sound came from the call at the end of the check. Check that the sound system is running (on Linux PulseAudio or PipeWire), then press Test again.';

export const BROWSER_CANNOT_RECORD =
  'This browser cannot use a microphone on this page. Open Velmo over https or on localhost in a current browser, or use the desktop app.';
export const BROWSER_HAS_NO_RECORDER =
  'This browser cannot record sound. Use a current Chrome, Edge, Firefox or Safari, or the Velmo desktop app.';
export const MICROPHONE_REFUSED =
  "Velmo may not use the microphone. Allow it for this site in the browser's address bar, then press Test again.";
export const MICROPHONE_MISSING = 'No microphone was found. Plug one in, then press Test again.';
export const MICROPHONE_BUSY =
  'The microphone could not be opened. Close other programs that use it, then press Test again.';
