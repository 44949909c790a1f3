import { Smartphone } from 'lucide-react';
import { memo } from 'react';

import { AnswerCard as Card } from '../../answers/AnswerCard';
import type { AnswerRecord } from '../../session/sessionRecords';
import { earlierText, useListWindow } from './useListWindow';

/** Earlier answers drawn at a time; more come in when scrolled to. */
export const ANSWERS_AT_ONCE = 10;

// Cards redraw only when their answer changes, not with every tick of the clock.
const AnswerCard = memo(Card);

export interface AnswersSectionProps {
  answers: AnswerRecord[];
  autoAnswerOn: boolean;
  hidden: boolean;
  /** Opens the dialog that pairs a phone with this interview. */
  onPairPhone: () => void;
}

export function AnswersSection({ answers, autoAnswerOn, hidden, onPairPhone }: AnswersSectionProps) {
  const [latest, ...earlier] = answers;
  const { shown, left, more, edge } = useListWindow(earlier.length, ANSWERS_AT_ONCE);
  return (
    <section className="ve-live-section ve-live-answers" aria-label="Answers" hidden={hidden}>
      <div className="ve-live-section-head">
        <h2>Velmo suggests</h2>
        <button type="button" className="ve-live-section-note ve-live-pair" onClick={onPairPhone}>
          <Smartphone size={13} aria-hidden /> Also on your phone
        </button>
      </div>
      <div className="ve-live-section-body">
        {!latest ? (
          <p className="ve-live-empty">
            {autoAnswerOn
              ? 'Answers appear here as soon as the interviewer asks a question.'
              : 'Auto-Answer is off. Press Answer this on a question, or type one.'}
          </p>
        ) : (
          <>
            <AnswerCard answer={latest} latest />
            {earlier.length > 0 && (
              <>
                <div className="ve-live-divider">Earlier answers</div>
                {earlier.slice(0, shown).map((answer) => (
                  <AnswerCard key={String(answer.id)} answer={answer} />
                ))}
                {left > 0 && (
                  <button type="button" className="ve-live-earlier" ref={edge} onClick={more}>
                    {earlierText(left, ANSWERS_AT_ONCE, 'answer')}
                  </button>
                )}
              </>
            )}
          </>
        )}
      </div>
    </section>
  );
}
