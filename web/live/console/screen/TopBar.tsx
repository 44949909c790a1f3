import { ArrowLeft, Mic, Plus, Square } from 'lucide-react';
import { Link } from 'react-router-dom';

import type { SessionRecord } from '../../../service/sessionFields';
import { HelpButton } from '../../../shared/help/HelpButton';
import { Logo } from '../../../shared/Logo';
import { ProblemReportButton } from '../../../shared/reports/ProblemReportButton';
import { formatClock } from '../formatClock';
import { limitMinutes } from '../sessionState';
import { type Status, subtitle, timeLeft } from './display';
import { EndControl, type EndControlProps } from './EndControl';

export function StatusPill({ status }: { status: Status }) {
  return (
    <span className={`ve-live-status${status.live ? ' ve-live-status-on' : ''}`} data-testid="live-status">
      <span className="ve-live-status-dot" aria-hidden="true" />
      {status.text}
    </span>
  );
}

export function Timer({ session, elapsed }: { session: SessionRecord; elapsed: number }) {
  const minutes = limitMinutes(session);
  const filled = Math.min(100, (elapsed / (minutes * 60)) * 100);
  return (
    <div className="ve-live-timer" title={`${formatClock(timeLeft(session, elapsed))} left`}>
      <div className="ve-live-timer-text">
        <span className="ve-live-clock">{formatClock(elapsed)}</span>
        <span className="ve-live-limit">/ {minutes}:00</span>
      </div>
      <div className="ve-live-timer-bar" aria-hidden="true">
        <div className="ve-live-timer-fill" style={{ width: `${filled}%` }} />
      </div>
    </div>
  );
}

export interface TopBarProps {
  session: SessionRecord;
  status: Status;
  /** The clock in the bar; null where the window is too narrow for it. */
  elapsed: number | null;
  /** The "60 min" button, when an extension is offered. */
  extension: { busy: boolean; onExtend: () => void } | null;
  listen: { listening: boolean; disabled: boolean; onToggle: () => void };
  end: EndControlProps;
}

export function TopBar({ session, status, elapsed, extension, listen, end }: TopBarProps) {
  return (
    <header className="ve-live-topbar">
      <div className="ve-live-identity">
        <Link
          to="/dashboard"
          className="ve-live-back"
          title="Back to Velmo home"
          aria-label="Back to Velmo home"
        >
          <ArrowLeft size={18} aria-hidden="true" />
        </Link>
        <Logo size={30} />
        <div className="ve-live-names">
          <strong className="ve-live-title">{session.title}</strong>
          <span className="ve-live-subtitle">{subtitle(session)}</span>
        </div>
        <StatusPill status={status} />
      </div>
      {elapsed !== null && <Timer session={session} elapsed={elapsed} />}
      <div className="ve-live-actions">
        {extension && (
          <button
            type="button"
            className="ve-button ve-button-quiet ve-live-action"
            disabled={extension.busy}
            onClick={extension.onExtend}
          >
            <Plus size={16} aria-hidden="true" />
            <span className="ve-live-label">60 min</span>
          </button>
        )}
        <button
          type="button"
          className={`ve-button ve-live-action${listen.listening ? ' ve-live-button-live' : ''}`}
          disabled={listen.disabled}
          onClick={listen.onToggle}
        >
          {listen.listening ? <Square size={16} aria-hidden="true" /> : <Mic size={16} aria-hidden="true" />}
          <span className="ve-live-label">{listen.listening ? 'Stop listening' : 'Start listening'}</span>
        </button>
        <HelpButton chapter="live" compact />
        <ProblemReportButton
          page={listen.listening ? 'Interview session (listening)' : 'Interview session'}
          variant="icon"
        />
        <EndControl {...end} />
      </div>
    </header>
  );
}
