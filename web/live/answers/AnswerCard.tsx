import { AnswerPieces, questionLine, type ShownAnswer } from './AnswerPieces';
import { CopyButton } from './CopyButton';
import './answers.css';

/** One suggested answer; the latest is larger and highlighted. */
export function AnswerCard({ answer, latest = false }: { answer: ShownAnswer; latest?: boolean }) {
  return (
    <article className={`ve-answer-card${latest ? ' ve-answer-card-latest' : ''}`}>
      <header className="ve-answer-head">
        {latest && <span className="ve-answer-latest">Latest</span>}
        <span className="ve-answer-question">{questionLine(answer.question)}</span>
        <CopyButton text={answer.answer ?? ''} />
      </header>
      <div className="ve-answer-body">
        <AnswerPieces answer={answer.answer ?? ''} />
      </div>
    </article>
  );
}
