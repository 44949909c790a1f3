import { Send } from 'lucide-react';
import { useCallback, useEffect, useRef } from 'react';

import type { TranscriptLine } from '../../session/sessionRecords';
import type { LiveSession } from '../useLiveSession';
import { hasAnswer, TranscriptRow } from './TranscriptRow';

export function ConversationSection({ live, hidden }: { live: LiveSession; hidden: boolean }) {
  const body = useRef<HTMLDivElement>(null);
  const count = live.lines.length;
  const questions = live.lines.filter((line) => line.is_question).length;
  const { requestAnswer } = live;
  const answer = useCallback((line: TranscriptLine) => void requestAnswer(line), [requestAnswer]);

  useEffect(() => {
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
          <ol className="ve-live-rows">
            {live.lines.map((line) => (
              <TranscriptRow
                key={String(line.id)}
                line={line}
                answerable={line.speaker === 'interviewer' && !live.ended && !hasAnswer(line, live.answers)}
                answering={live.answeringLine !== null && String(live.answeringLine) === String(line.id)}
                onAnswer={answer}
              />
            ))}
          </ol>
        )}
      </div>
      <form
        className="ve-live-ask"
        onSubmit={(event) => {
          event.preventDefault();
          live.submitTypedQuestion();
        }}
      >
        <input
          type="text"
          value={live.typedQuestion}
          placeholder="Type a question and Velmo answers it"
          aria-label="Type a question"
          disabled={live.ended}
          onChange={(event) => live.setTypedQuestion(event.target.value)}
        />
        <button
          type="submit"
          className="ve-button ve-live-send"
          title="Answer"
          aria-label="Answer"
          disabled={live.ended || !live.typedQuestion.trim()}
        >
          <Send size={16} aria-hidden="true" />
        </button>
      </form>
    </section>
  );
}
