import { rms } from '../../shared/audio/chunkAudio';
import { countDown } from './countdown';
import { BROWSER_METER_GAIN, METER_REFRESH_MS } from './soundCheckConstants';
import {
  BROWSER_CANNOT_RECORD,
  BROWSER_HAS_NO_RECORDER,
  MICROPHONE_BUSY,
  MICROPHONE_MISSING,
  MICROPHONE_REFUSED,
} from './soundCheckTexts';
import type { CheckOutcome, CheckSettings, CheckView } from './soundCheckTypes';
import { soundTest } from './soundTest';

const REFUSALS: Record<string, string> = {
  NotAllowedError: MICROPHONE_REFUSED,
  SecurityError: MICROPHONE_REFUSED,
  NotFoundError: MICROPHONE_MISSING,
  OverconstrainedError: MICROPHONE_MISSING,
  NotReadableError: MICROPHONE_BUSY,
  AbortError: MICROPHONE_BUSY,
};

/** The browser's refusal of the microphone as a sentence that says what to do. */
function refusal(failure: unknown): unknown {
  const name = (failure as { name?: unknown } | null)?.name;
  const sentence = typeof name === 'string' ? REFUSALS[name] : undefined;
  return sentence ? new Error(sentence) : failure;
}

/** Whether the browser has the speech recogniser that the live console listens with here. */
function hasSpeechRecogniser(): boolean {
  return (
    typeof window !== 'undefined' && ('SpeechRecognition' in window || 'webkitSpeechRecognition' in window)
  );
}

/**
 * The check in a browser: the microphone alone, through the browser, with an analyser for the
 * meter and a media recorder for the recording that the service transcribes.
 */
export async function browserSoundCheck(settings: CheckSettings, view: CheckView): Promise<CheckOutcome> {
  const { signal } = view;
  const media = typeof navigator === 'undefined' ? undefined : navigator.mediaDevices;
  if (!media?.getUserMedia) throw new Error(BROWSER_CANNOT_RECORD);
  if (typeof MediaRecorder === 'undefined') throw new Error(BROWSER_HAS_NO_RECORDER);

  let stream: MediaStream;
  try {
    stream = await media.getUserMedia({ audio: true });
  } catch (failure) {
    throw refusal(failure);
  }
  // Each piece is added to the clean-up as soon as it exists, so a failure part-way leaves nothing on.
  const undo: (() => void)[] = [() => stream.getTracks().forEach((track) => track.stop())];
  let cleaned = false;
  const cleanUp = () => {
    if (cleaned) return;
    cleaned = true;
    for (const step of undo.reverse()) {
      try {
        step();
      } catch {
        // the rest must still stop
      }
    }
  };
  view.setCleanUp(cleanUp);
  if (signal.aborted) {
    cleanUp();
    throw signal.reason;
  }

  const context = new AudioContext();
  undo.push(() => void context.close().catch(() => {}));
  const analyser = context.createAnalyser();
  context.createMediaStreamSource(stream).connect(analyser);
  const block = new Float32Array(analyser.fftSize);
  const meter = setInterval(() => {
    analyser.getFloatTimeDomainData(block);
    view.showLevels({ mic: Math.min(1, BROWSER_METER_GAIN * rms(block)) });
  }, METER_REFRESH_MS);
  undo.push(() => clearInterval(meter));

  const parts: Blob[] = [];
  const recorder = new MediaRecorder(stream);
  let finish = () => {};
  const finished = new Promise<void>((done) => {
    finish = done;
  });
  recorder.addEventListener('dataavailable', (event) => {
    if (event.data.size > 0) parts.push(event.data);
  });
  recorder.addEventListener('stop', () => finish());
  recorder.start();
  undo.push(() => {
    if (recorder.state !== 'inactive') recorder.stop();
    else finish();
  });

  await countDown(view.showCountdown, signal);
  cleanUp();
  await finished;
  const recording = new Blob(parts, { type: recorder.mimeType || 'audio/webm' });
  const reply = await soundTest(recording, 'mic.webm', settings.language);
  return {
    heard: { mic: reply.text },
    details: { mic: reply.detail },
    note: '',
    voiceStatus: null,
    measured: {
      desktop: false,
      callHeard: false,
      marks: [],
      sentence: null,
      languages: reply.languages,
      supported: reply.supported,
      recogniser: hasSpeechRecogniser(),
    },
  };
}
