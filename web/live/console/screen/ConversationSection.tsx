import { Send } from 'lucide-react';
import { useCallback, useLayoutEffect, useRef } from 'react';

import type { AnswerRecord, RecordId, TranscriptLine } from '../../session/sessionRecords';
import { hasAnswer, TranscriptRow } from './TranscriptRow';
import { earlierText, useListWindow } from './useListWindow';

/** Lines drawn at a time; older ones come in this many at once when scrolled to. */
export const LINES_AT_ONCE = 40;

export interface ConversationSectionProps {
  lines: TranscriptLine[];
  /** The answers held, to leave out "Answer this" where a line has its answer. */
  answers: AnswerRecord[];
  ended: boolean;
  answeringLine: RecordId | null;
  requestAnswer: (line: TranscriptLine) => Promise<void>;
  typedQuestion: string;
  onTypedQuestion: (text: string) => void;
  onSubmitQuestion: () => void;
  /** What the user must know of how well the interview's language is heard; empty when nothing. */
  languageNote?: string;
  hidden: boolean;
}

export function ConversationSection({
  lines,
  answers,
  ended,
  answeringLine,
  requestAnswer,
  typedQuestion,
  onTypedQuestion,
  onSubmitQuestion,
  languageNote,
  hidden,
}: ConversationSectionProps) {
  const body = useRef<HTMLDivElement>(null);
  const count = lines.length;
  const questions = lines.filter((line) => line.is_question).length;
  const answer = useCallback((line: TranscriptLine) => void requestAnswer(line), [requestAnswer]);

  // Earlier lines go in above the ones being read: the view keeps its distance from the bottom.
  const fromBottom = useRef<number | null>(null);
  const { shown, left, more, edge } = useListWindow(count, LINES_AT_ONCE, () => {
    const element = body.current;
    if (element) fromBottom.current = element.scrollHeight - element.scrollTop;
  });
  useLayoutEffect(() => {
    const element = body.current;
    if (element && fromBottom.current !== null) element.scrollTop = element.scrollHeight - fromBottom.current;
    fromBottom.current = null;
  }, [shown]);

  // Before the first paint, so the "earlier lines" control above is out of view from the start.
  useLayoutEffect(() => {
    const element = body.current;
    if (element) element.scrollTop = element.scrollHeight;
  }, [count]);

  return (
    <section className="ve-live-section ve-live-conversation" aria-label="Conversation" hidden={hidden}>
      <div className="ve-live-section-head">
        <h2>Conversation</h2>
        <span className="ve-live-section-note">
          {questions} {questions === 1 ? 'question' : 'questions'}
        </span>
      </div>
      <div className="ve-live-section-body" ref={body}>
        {count === 0 ? (
          <p className="ve-live-empty">
            Press <strong>Start listening</strong> when the interview begins,
            <br />
            or type a question below.
          </p>
        ) : (
          <>
            {left > 0 && (
              <button type="button" className="ve-live-earlier" ref={edge} onClick={more}>
                {earlierText(left, LINES_AT_ONCE, 'line')}
              </button>
            )}
            <ol className="ve-live-rows">
              {lines.slice(count - shown).map((line) => (
                <TranscriptRow
                  key={String(line.id)}
                  line={line}
                  answerable={line.speaker === 'interviewer' && !ended && !hasAnswer(line, answers)}
                  answering={answeringLine !== null && String(answeringLine) === String(line.id)}
                  onAnswer={answer}
                />
              ))}
            </ol>
          </>
        )}
      </div>
      {languageNote && (
        <p className="ve-language-note ve-live-language-note" role="note">
          {languageNote}
        </p>
      )}
      <form
        className="ve-live-ask"
        onSubmit={(event) => {
          event.preventDefault();
          onSubmitQuestion();
        }}
      >
        <input
          type="text"
          value={typedQuestion}
          placeholder="Type a question and Velmo answers it"
          aria-label="Type a question"
          disabled={ended}
          onChange={(event) => onTypedQuestion(event.target.value)}
        />
        <button
          type="submit"
          className="ve-button ve-live-send"
          title="Answer"
          aria-label="Answer"
          disabled={ended || !typedQuestion.trim()}
        >
          <Send size={16} aria-hidden="true" />
        </button>
      </form>
    </section>
  );
}
