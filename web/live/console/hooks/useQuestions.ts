import { useCallback, useState } from 'react';

import type { RecordId, TranscriptLine } from '../../session/sessionRecords';
import type { LivePlatform } from '../platform/livePlatform';
import { type AnswerMode, answerLine, failureText, sendScreenshot } from '../sessionCalls';
import type { SessionDispatch } from './useSessionState';

interface QuestionInputs {
  id: string;
  platform: LivePlatform;
  dispatch: SessionDispatch;
  setNotice: (text: string) => void;
  postTranscriptLine: (speaker: string, text: string, answer: AnswerMode) => Promise<void>;
  /** Told when a typed question has gone out, so its answer can be brought into view. */
  onAsked: () => void;
}

/** Asking for answers: a typed question, "Answer this" on a line, a question on screen. */
export function useQuestions({
  id,
  platform,
  dispatch,
  setNotice,
  postTranscriptLine,
  onAsked,
}: QuestionInputs) {
  const [typedQuestion, setTypedQuestion] = useState('');
  const [answeringLine, setAnsweringLine] = useState<RecordId | null>(null);
  const [screenshotBusy, setScreenshotBusy] = useState(false);

  const submitTypedQuestion = () => {
    if (!typedQuestion.trim()) return;
    void postTranscriptLine('interviewer', typedQuestion, 'now');
    setTypedQuestion('');
    onAsked();
  };

  // Stable, so rows of the transcript need not redraw with every tick of the clock.
  const requestAnswer = useCallback(
    async (line: TranscriptLine) => {
      setAnsweringLine(line.id);
      try {
        const reply = await answerLine(id, line.id);
        dispatch({ type: 'answer-arrived', answer: reply.answer });
        if (reply.error) setNotice(reply.error);
      } catch (failure) {
        setNotice(failureText(failure));
      } finally {
        setAnsweringLine(null);
      }
    },
    [id, dispatch, setNotice],
  );

  const takeScreenshotQuestion = async () => {
    setScreenshotBusy(true);
    setNotice('');
    try {
      const png = await platform.takeScreenshot();
      const reply = await sendScreenshot(id, png, platform.screenshotLeavesOutVelmo);
      dispatch({ type: 'screenshot-answered', answer: reply.answer });
    } catch (failure) {
      setNotice(failureText(failure));
    } finally {
      setScreenshotBusy(false);
    }
  };

  return {
    typedQuestion,
    setTypedQuestion,
    submitTypedQuestion,
    answeringLine,
    requestAnswer,
    screenshotBusy,
    takeScreenshotQuestion,
  };
}
