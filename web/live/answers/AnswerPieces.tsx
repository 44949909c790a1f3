import { splitCodeBlocks } from './splitCodeBlocks';

export const SCREENSHOT_QUESTION = 'Screenshot';

/** What the answer views read of an answer record. */
export interface ShownAnswer {
  question?: string | null;
  answer?: string | null;
  created_at?: string | null;
}

/** The question line of an answer: a screenshot's answer has no words of its own. */
export function questionLine(question: string | null | undefined): string {
  return question === SCREENSHOT_QUESTION ? 'From your screenshot' : (question ?? '');
}

/** An answer's text with its fenced code shown verbatim. */
export function AnswerPieces({ answer }: { answer: string }) {
  return (
    <>
      {splitCodeBlocks(answer ?? '').map((piece, index) => {
        if (index % 2 === 1) {
          return (
            <pre key={index} className="ve-answer-code">
              <code>{piece}</code>
            </pre>
          );
        }
        const text = piece.trim();
        return text ? (
          <p key={index} className="ve-answer-text">
            {text}
          </p>
        ) : null;
      })}
    </>
  );
}
