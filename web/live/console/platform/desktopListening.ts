import { readMicrophoneChoice } from '../../../shared/microphoneChoice';
import { invokeShell } from '../../../shell/bridge';
import { startListeningPipeline } from '../../audio/listeningPipeline';
import { loadVoiceSample } from '../../../shared/audio/voiceSample';
import { failureText } from '../sessionCalls';
import type { Listening, ListeningOptions } from './livePlatformTypes';

export const LISTENING_WITH_VOICE =
  'Velmo is listening through your microphone and tells you apart from the interviewer by your voice. Use your speakers (not headphones) so it hears the interviewer.';
export const LISTENING_WITHOUT_VOICE =
  'Velmo is listening through your microphone. Use your speakers (not headphones) so it hears the interviewer, and run the Sound check once so Velmo learns your voice.';

/** Listening inside the desktop app: the call and the microphone through the shell's captures. */
export class DesktopListening implements Listening {
  private stopPipeline: (() => void) | null = null;
  private stopped = false;
  private readonly options: ListeningOptions;

  constructor(options: ListeningOptions) {
    this.options = options;
  }

  async start(): Promise<void> {
    const { callAudioAvailable, consume, transcribeEarly, onLevels, onNotice, onHearingCall } = this.options;
    let hearingCall = false;
    if (callAudioAvailable) {
      try {
        await invokeShell('start_system_audio');
        hearingCall = true;
      } catch (failure) {
        // The microphone alone still makes an interview possible.
        onNotice(failureText(failure));
      }
    }
    onHearingCall(hearingCall);
    // The input chosen on the dashboard, else the computer's default.
    const deviceName = readMicrophoneChoice();
    await invokeShell('start_audio_capture', deviceName ? { source: 'mic', deviceName } : { source: 'mic' });
    if (this.stopped) {
      // Stopped while the captures were starting: they started after the stop asked them to end.
      this.stopCaptures();
      return;
    }
    const voiceSample = hearingCall ? null : loadVoiceSample();
    this.stopPipeline = startListeningPipeline({
      systemAudio: hearingCall,
      consume,
      transcribeEarly,
      onLevels,
      voiceSample,
    }).stop;
    if (!hearingCall) onNotice(voiceSample ? LISTENING_WITH_VOICE : LISTENING_WITHOUT_VOICE);
  }

  stop(): void {
    this.stopped = true;
    // Unsubscribes, then flushes: the utterance in progress still goes to transcription.
    this.stopPipeline?.();
    this.stopPipeline = null;
    this.stopCaptures();
  }

  private stopCaptures(): void {
    for (const source of ['mic', 'system']) {
      invokeShell('stop_audio_capture', { source }).catch(() => {});
    }
  }
}
