import { memo } from 'react';

import type { AnswerRecord, TranscriptLine } from '../../session/sessionRecords';
import { lineTime } from './display';

/** A line has its answer when an answer's question holds exactly its words. */
export function hasAnswer(line: TranscriptLine, answers: AnswerRecord[]): boolean {
  return answers.some((answer) => answer.question === line.message);
}

interface RowProps {
  line: TranscriptLine;
  /** Whether "Answer this" is offered: an interviewer's line without its answer, session not ended. */
  answerable: boolean;
  answering: boolean;
  onAnswer: (line: TranscriptLine) => void;
}

export const TranscriptRow = memo(function TranscriptRow({
  line,
  answerable,
  answering,
  onAnswer,
}: RowProps) {
  const interviewer = line.speaker === 'interviewer';
  const classes = ['ve-live-row'];
  if (!interviewer) classes.push('ve-live-row-user');
  if (line.is_question) classes.push('ve-live-row-question');
  return (
    <li className={classes.join(' ')}>
      <span className="ve-live-badge" aria-hidden="true">
        {interviewer ? 'IN' : 'ME'}
      </span>
      <div className="ve-live-row-main">
        <div className="ve-live-row-head">
          <span className="ve-live-row-who">{interviewer ? 'Interviewer' : 'You'}</span>
          {line.is_question && <span className="ve-live-tag">Question</span>}
          <time className="ve-live-row-time">{lineTime(line.created_at)}</time>
        </div>
        <p className="ve-live-row-message">{line.message}</p>
        {answerable && (
          <button
            type="button"
            className="ve-live-answer-this"
            disabled={answering}
            onClick={() => onAnswer(line)}
          >
            {answering ? 'Answering…' : 'Answer this'}
          </button>
        )}
      </div>
    </li>
  );
});
