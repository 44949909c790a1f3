import { languageNameInEnglish } from '../../shared/languages';
import { languageNotice } from '../../shared/speechModel/speechModelTexts';
import { HEARING_LEVEL } from './soundCheckConstants';
import type { HeardTexts, LevelMark, Measured } from './soundCheckTypes';

export { understands } from '../../shared/languages';

export type ReadyTopic = 'echo' | 'screen' | 'language' | 'speed';
export type ReadyTone = 'ok' | 'warn' | 'info';

export interface ReadyLine {
  topic: ReadyTopic;
  tone: ReadyTone;
  text: string;
}

/** What a shared whole screen shows of Velmo on this computer. */
export interface ScreenSharing {
  /** The primary screen as a data address of a PNG; null where none was taken. */
  picture: string | null;
  /** Why no picture could be taken; empty when one was, or none is taken here. */
  pictureFailure: string;
  /** Whether Velmo's windows are kept out of screen sharing now. */
  hidden: boolean;
  /** The system's own sentence when it can never keep them out; null otherwise. */
  cannotHide: string | null;
  desktop: boolean;
}

/** The microphone counts as hearing a call chunk this long before it arrived, … */
const ECHO_LEAD_MS = 500;
/** … and this long after it (the sound travels through speakers, the room and the device). */
const ECHO_LAG_MS = 1000;
const ECHO_SHARE = 0.6;
const FEWEST_CALL_CHUNKS = 2;
const SLOW_SENTENCE_MS = 4000;

export type EchoFinding = 'words' | 'level' | 'none';

/**
 * Words that say what was said: short words ("what", "your") are in nearly every question, so two
 * different sentences share them.
 */
function tellingWords(text: string): string[] {
  return (text.toLowerCase().match(/[\p{L}']+/gu) ?? []).filter((word) => word.length >= 5);
}

/**
 * Whether the microphone heard the call's speech too: the same words in both heard texts, or
 * the microphone loud right when (or just after) the call spoke. Null when the call never spoke.
 */
export function findEcho(marks: LevelMark[], heard: HeardTexts): EchoFinding | null {
  const callSpeech = marks.filter((mark) => mark.source === 'system' && mark.level > HEARING_LEVEL);
  if (callSpeech.length === 0) return null;

  const callWords = new Set(tellingWords(heard.system ?? ''));
  const micWords = new Set(tellingWords(heard.mic ?? ''));
  const shared = [...callWords].filter((word) => micWords.has(word)).length;
  if (shared >= 2 && shared * 2 >= callWords.size) return 'words';

  const micSound = marks.filter((mark) => mark.source === 'mic' && mark.level > HEARING_LEVEL);
  const followed = callSpeech.filter((call) =>
    micSound.some((mic) => mic.at >= call.at - ECHO_LEAD_MS && mic.at <= call.at + ECHO_LAG_MS),
  ).length;
  if (callSpeech.length >= FEWEST_CALL_CHUNKS && followed >= callSpeech.length * ECHO_SHARE) return 'level';
  return 'none';
}

const seconds = (ms: number) => (ms / 1000).toFixed(1);

function echoLine(measured: Measured, heard: HeardTexts): ReadyLine | null {
  if (!measured.callHeard) return null;
  const echo = findEcho(measured.marks, heard);
  if (echo === null) {
    return {
      topic: 'echo',
      tone: 'info',
      text: 'Echo was not measured: the call was quiet during the check. Play a video with speech while the check runs to test it.',
    };
  }
  if (echo === 'none') {
    return {
      topic: 'echo',
      tone: 'ok',
      text: 'Your microphone did not pick up the call, so the interviewer is heard once, through the call.',
    };
  }
  const how = echo === 'words' ? 'it heard the same words' : "its sound followed the call's";
  return {
    topic: 'echo',
    tone: 'warn',
    text: `Your microphone also heard the call (${how}), so the interviewer will be heard twice. Wear headphones for the interview.`,
  };
}

function languageLine(measured: Measured, language: string): ReadyLine | null {
  const name = languageNameInEnglish(language || 'en');
  if (!measured.desktop) {
    return measured.recogniser
      ? {
          topic: 'language',
          tone: 'ok',
          text: `In this browser Velmo listens through the browser's own speech recogniser, set to ${name}.`,
        }
      : {
          topic: 'language',
          tone: 'warn',
          text: 'This browser has no speech recogniser, so Velmo cannot hear the interview here. Use Chrome or the Velmo desktop app, or type the questions.',
        };
  }
  const heard = measured.languages;
  if (!heard || heard.length === 0) return null;
  const warning = languageNotice(language, { heard, supported: measured.supported ?? heard });
  if (warning) return { topic: 'language', tone: 'warn', text: warning };
  return {
    topic: 'language',
    tone: 'ok',
    text: `Velmo's transcription on this computer understands ${name}, the language of this interview.`,
  };
}

function speedLine(measured: Measured): ReadyLine | null {
  if (!measured.desktop) return null;
  const sentence = measured.sentence;
  if (!sentence) {
    return {
      topic: 'speed',
      tone: 'info',
      text: 'Speed was not measured: no sentence ended with a pause during the check. Say a sentence, stay quiet for two seconds, and run the check again.',
    };
  }
  const whose = sentence.source === 'system' ? 'from the call' : 'of yours';
  const total = `One sentence ${whose} took ${seconds(sentence.totalMs)} s from its end to its text on this computer: ${seconds(sentence.pauseMs)} s waiting for the pause that ends it and ${seconds(sentence.totalMs - sentence.pauseMs)} s to transcribe it.`;
  return sentence.totalMs > SLOW_SENTENCE_MS
    ? {
        topic: 'speed',
        tone: 'warn',
        text: `${total} That is slow: close programs that keep the computer busy and run the check again.`,
      }
    : { topic: 'speed', tone: 'ok', text: `${total} Answers start about that long after a question ends.` };
}

/** The ready check's lines from what the sound check measured, in the order they are shown. */
export function readyLines(measured: Measured, heard: HeardTexts, language: string): ReadyLine[] {
  return [echoLine(measured, heard), languageLine(measured, language), speedLine(measured)].filter(
    (line): line is ReadyLine => line !== null,
  );
}

/** The screen-sharing line: what a shared whole screen shows, and what to share instead. */
export function screenLine(sharing: ScreenSharing): ReadyLine {
  if (!sharing.desktop) {
    return {
      topic: 'screen',
      tone: 'warn',
      text: 'In a browser Velmo is a tab like any other: anyone who sees your shared whole screen or this browser window sees it. In the meeting, share only the window or tab you present from.',
    };
  }
  const picture = sharing.picture
    ? ' The picture shows your screen as a meeting app shares it.'
    : ` Velmo could not take a picture of your screen (${sharing.pictureFailure}).`;
  if (sharing.hidden) {
    return {
      topic: 'screen',
      tone: sharing.picture ? 'ok' : 'info',
      text: `Velmo's windows are kept out of screen sharing.${picture}${sharing.picture ? ' They are absent from it.' : ''}`,
    };
  }
  const why =
    sharing.cannotHide ??
    'Velmo\'s windows are not hidden from screen sharing now, so anyone who sees your shared whole screen sees them. Turn on "Hidden from screen share", or share a single window or another screen instead of your whole screen.';
  return { topic: 'screen', tone: 'warn', text: `${why}${picture}` };
}
