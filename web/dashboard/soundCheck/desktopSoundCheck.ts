import { type AudioChunkPayload, chunkLevel, decodeChunkSamples } from '../../shared/audio/chunkAudio';
import { extractVoiceSample, hasVoiceSample, saveVoiceSample } from '../../shared/audio/voiceSample';
import { encodeWav, normalisePeak } from '../../shared/audio/wav';
import { invokeShell, listenShell } from '../../shell/bridge';
import { countDown } from './countdown';
import { sentenceTimer } from './sentenceTimer';
import {
  CALL_QUIET_MS,
  DEFAULT_RATE,
  HEARING_LEVEL,
  METER_REFRESH_MS,
  SILENT_CAPTURE_MS,
} from './soundCheckConstants';
import { soundCheckErrorText } from './soundCheckErrorText';
import { CALL_STOPPED, callFailedNote, MIC_STOPPED } from './soundCheckTexts';
import type {
  CheckOutcome,
  CheckSettings,
  CheckView,
  LevelMark,
  Levels,
  SoundSource,
  VoiceStatus,
} from './soundCheckTypes';
import { type SoundTestReply, soundTest } from './soundTest';

const CAPTURE: Record<SoundSource, string> = { mic: 'test-mic', system: 'system' };
const FILE: Record<SoundSource, string> = { mic: 'mic.wav', system: 'call.wav' };
const SEND_PREFIX: Record<SoundSource, string> = { mic: 'Microphone: ', system: 'The call: ' };

function sourceOf(payload: AudioChunkPayload | null | undefined): SoundSource | null {
  if (payload?.source === 'test-mic') return 'mic';
  if (payload?.source === 'system') return 'system';
  return null;
}

function joined(blocks: Float32Array[]): Float32Array {
  const out = new Float32Array(blocks.reduce((sum, block) => sum + block.length, 0));
  let at = 0;
  for (const block of blocks) {
    out.set(block, at);
    at += block.length;
  }
  return out;
}

function errorAsText(failure: unknown): string {
  const message = (failure as { message?: unknown } | null)?.message;
  return typeof message === 'string' ? message : String(failure);
}

/**
 * The check inside the desktop app: the microphone through a capture of its own ("test-mic")
 * and, where it can be heard, the call, both recorded for ten seconds and sent to the service.
 * The microphone's sound while the call is quiet also becomes the user's voice sample.
 */
export async function desktopSoundCheck(settings: CheckSettings, view: CheckView): Promise<CheckOutcome> {
  const { language, systemAudio } = settings;
  const { signal } = view;
  const blocks: Record<SoundSource, Float32Array[]> = { mic: [], system: [] };
  const rates: Record<SoundSource, number> = { mic: DEFAULT_RATE, system: DEFAULT_RATE };
  const lastChunkAt: Record<SoundSource, number | null> = { mic: null, system: null };
  const voiceBlocks: Float32Array[] = [];
  const marks: LevelMark[] = [];
  const sentence = sentenceTimer(language, signal);
  let lastCallSpeech: number | null = null;
  const pending: Partial<Levels> = {};
  let refresh: ReturnType<typeof setTimeout> | undefined;

  const onChunk = (payload: AudioChunkPayload) => {
    const source = sourceOf(payload);
    if (!source) return;
    const samples = decodeChunkSamples(payload);
    if (!samples || samples.length === 0) return;
    if (payload.rate) rates[source] = payload.rate;
    blocks[source].push(samples);
    const level = chunkLevel(samples);
    const now = Date.now();
    lastChunkAt[source] = now;
    marks.push({ source, at: now, level });
    if (source === 'system' && level > HEARING_LEVEL) lastCallSpeech = now;
    // The interviewer heard again through the microphone must not become the user's voice.
    if (source === 'mic' && (lastCallSpeech === null || now - lastCallSpeech > CALL_QUIET_MS)) {
      voiceBlocks.push(samples);
    }
    sentence.push(source, samples, rates[source]);
    pending[source] = level;
    if (refresh === undefined) {
      refresh = setTimeout(() => {
        refresh = undefined;
        view.showLevels({ ...pending });
      }, METER_REFRESH_MS);
    }
  };

  const unlisten = listenShell('audio-chunk', onChunk);
  const stopCaptures = () => {
    for (const source of ['test-mic', 'system'])
      invokeShell('stop_audio_capture', { source }).catch(() => {});
  };
  let cleaned = false;
  const cleanUp = () => {
    if (cleaned) return;
    cleaned = true;
    unlisten();
    if (refresh !== undefined) clearTimeout(refresh);
    refresh = undefined;
    stopCaptures();
  };
  view.setCleanUp(cleanUp);
  // A capture that started after the card left (and its clean-up ran) must still be stopped.
  const leftWhileStarting = () => {
    if (!signal.aborted) return false;
    stopCaptures();
    return true;
  };

  await invokeShell('start_audio_capture', { source: CAPTURE.mic });
  if (leftWhileStarting()) throw signal.reason;
  let callNote = '';
  let hearingCall = false;
  if (systemAudio) {
    try {
      await invokeShell('start_system_audio');
      hearingCall = true;
    } catch (failure) {
      callNote = callFailedNote(errorAsText(failure));
    }
    if (leftWhileStarting()) throw signal.reason;
  }

  await countDown(view.showCountdown, signal);
  const endedAt = Date.now();
  cleanUp();
  const timing = await sentence.settled();

  // A sound server that went away mid-check leaves its captures silent: no chunks at all.
  const stalled = (source: SoundSource) => {
    const last = lastChunkAt[source];
    return last === null || endedAt - last > SILENT_CAPTURE_MS;
  };
  const notes = [
    callNote,
    stalled('mic') ? MIC_STOPPED : '',
    hearingCall && stalled('system') ? CALL_STOPPED : '',
  ];

  const send = async (source: SoundSource): Promise<SoundTestReply | null> => {
    if (blocks[source].length === 0) return null;
    const wav = encodeWav(normalisePeak(joined(blocks[source])), rates[source]);
    try {
      return await soundTest(wav, FILE[source], language);
    } catch (failure) {
      notes.push(SEND_PREFIX[source] + soundCheckErrorText(failure));
      return null;
    }
  };
  const [mic, call] = await Promise.all([send('mic'), systemAudio ? send('system') : null]);
  if (signal.aborted) throw signal.reason;

  const heard = { mic: mic?.text ?? '', ...(systemAudio ? { system: call?.text ?? '' } : {}) };
  const details = { mic: mic?.detail ?? '', ...(systemAudio ? { system: call?.detail ?? '' } : {}) };
  let voiceStatus: VoiceStatus | null = null;
  if (heard.mic) {
    const sample = extractVoiceSample(joined(voiceBlocks), rates.mic);
    if (sample && (await saveVoiceSample(sample))) voiceStatus = 'new';
  }
  if (voiceStatus === null && !hasVoiceSample()) voiceStatus = 'short';

  return {
    heard,
    details,
    note: notes.filter(Boolean).join(' '),
    voiceStatus,
    measured: {
      desktop: true,
      callHeard: hearingCall,
      marks,
      sentence: timing,
      languages: mic?.languages ?? call?.languages ?? null,
      supported: mic?.supported ?? call?.supported ?? null,
    },
  };
}
