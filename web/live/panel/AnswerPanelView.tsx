import { Check, Copy, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useParams } from 'react-router-dom';

import { Logo } from '../../shared/Logo';
import { ServiceError } from '../../service/ServiceError';
import { invokeShell, listenShell } from '../../shell/bridge';
import { AnswerPieces, questionLine, type ShownAnswer } from '../answers/AnswerPieces';
import { fetchSession } from '../session/fetchSession';
import { readActionReply } from '../session/sessionReply';
import type { SessionReply } from '../session/sessionRecords';
import { useCopied } from '../answers/useCopied';
import './AnswerPanelView.css';

export const PANEL_POLL_MS = 2000;
const UNREACHABLE =
  'The latest answer cannot be loaded right now. Check your connection; the panel keeps trying.';

function timeOf(answer: ShownAnswer): number {
  const at = Date.parse(answer.created_at ?? '');
  return Number.isNaN(at) ? -Infinity : at;
}

/** The answer written last, whatever order the service lists them in. */
export function latestAnswer(answers: ShownAnswer[] | null | undefined): ShownAnswer | undefined {
  return [...(answers ?? [])].sort((a, b) => timeOf(b) - timeOf(a))[0];
}

function closePanel() {
  // Outside the desktop app (or if the shell refuses) the panel is an ordinary window.
  invokeShell('close_panel').catch(() => window.close());
}

/** The floating panel: the last thing heard and the latest suggested answer of one session. */
export function AnswerPanelView() {
  const { id = '' } = useParams();
  const [reply, setReply] = useState<SessionReply | null>(null);
  const [error, setError] = useState('');
  // The newest answer the console announced, ahead of the poll that will bring it too.
  const [announced, setAnnounced] = useState<{ session: string; answer: ShownAnswer } | null>(null);
  const [copied, copy] = useCopied();

  useEffect(
    () =>
      listenShell('answer-ready', (payload) => {
        if (String(payload?.session_id) !== id) return;
        const answer = readActionReply({ answer: payload.answer }).answer;
        if (answer) setAnnounced({ session: id, answer });
      }),
    [id],
  );

  useEffect(() => {
    let left = false;
    const load = async () => {
      try {
        const fresh = await fetchSession(id);
        if (left) return;
        setReply(fresh);
        setError('');
      } catch (failure) {
        if (left) return;
        setError(failure instanceof ServiceError && failure.message ? failure.message : UNREACHABLE);
      }
    };
    void load();
    const timer = setInterval(() => {
      // A panel nobody can see need not load the service.
      if (document.hidden) return;
      void load();
    }, PANEL_POLL_MS);
    return () => {
      left = true;
      clearInterval(timer);
    };
  }, [id]);

  const answers = reply?.answers ?? [];
  const answer = latestAnswer(announced?.session === id ? [...answers, announced.answer] : answers);
  const lines = reply?.transcripts ?? [];
  const last = lines.length > 0 ? lines[lines.length - 1] : undefined;
  // Shown beside an answer only when it is that answer's question: a screenshot's answer, or an
  // earlier question's, paired with the line would read as its answer.
  const heard = last && (!answer || answer.question === last.message) ? last : undefined;

  return (
    <main className="ve-panel">
      <header className="ve-panel-head">
        <Logo size={22} />
        <strong>Velmo</strong>
        <span className="ve-panel-title">{reply?.session?.title ?? ''}</span>
        <button
          type="button"
          className="ve-panel-close"
          title="Close the panel"
          aria-label="Close the panel"
          onClick={closePanel}
        >
          <X size={16} aria-hidden />
        </button>
      </header>
      {error && (
        <div className="ve-alert" role="alert">
          {error}
        </div>
      )}
      {heard && (
        <p className="ve-panel-heard">
          <strong>{heard.speaker === 'interviewer' ? 'Interviewer' : 'You'}:</strong> {heard.message}
        </p>
      )}
      <section className="ve-panel-body">
        {answer ? (
          <>
            <p className="ve-panel-question">{questionLine(answer.question)}</p>
            <div className="ve-answer-body">
              <AnswerPieces answer={answer.answer ?? ''} />
            </div>
          </>
        ) : (
          <p className="ve-panel-empty">The next answer appears here.</p>
        )}
      </section>
      {answer && (
        <footer className="ve-panel-foot">
          <button
            type="button"
            className="ve-button ve-panel-copy"
            onClick={() => void copy(answer.answer ?? '')}
          >
            {copied ? <Check size={16} aria-hidden /> : <Copy size={16} aria-hidden />}
            {copied ? 'Copied' : 'Copy answer'}
          </button>
        </footer>
      )}
    </main>
  );
}
