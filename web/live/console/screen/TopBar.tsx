import { ArrowLeft, Mic, Plus, Square } from 'lucide-react';
import { Link } from 'react-router-dom';

import { Logo } from '../../../shared/Logo';
import { formatClock } from '../formatClock';
import { limitMinutes } from '../sessionState';
import type { LiveSession } from '../useLiveSession';
import { extensionOffered, status, subtitle, timeLeft } from './display';
import { EndControl } from './EndControl';

export function StatusPill({ live }: { live: LiveSession }) {
  const shown = status(live.ended, live.listening, live.desktop, live.hearingCall);
  return (
    <span className={`ve-live-status${shown.live ? ' ve-live-status-on' : ''}`} data-testid="live-status">
      <span className="ve-live-status-dot" aria-hidden="true" />
      {shown.text}
    </span>
  );
}

export function Timer({ live }: { live: LiveSession }) {
  const minutes = limitMinutes(live.session);
  const filled = Math.min(100, (live.elapsed / (minutes * 60)) * 100);
  return (
    <div className="ve-live-timer" title={`${formatClock(timeLeft(live.session, live.elapsed))} left`}>
      <div className="ve-live-timer-text">
        <span className="ve-live-clock">{formatClock(live.elapsed)}</span>
        <span className="ve-live-limit">/ {minutes}:00</span>
      </div>
      <div className="ve-live-timer-bar" aria-hidden="true">
        <div className="ve-live-timer-fill" style={{ width: `${filled}%` }} />
      </div>
    </div>
  );
}

export function TopBar({ live, showTimer }: { live: LiveSession; showTimer: boolean }) {
  const session = live.session;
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
          <strong className="ve-live-title">{session?.title}</strong>
          <span className="ve-live-subtitle">{subtitle(session)}</span>
        </div>
        <StatusPill live={live} />
      </div>
      {showTimer && <Timer live={live} />}
      <div className="ve-live-actions">
        {extensionOffered(session, live.elapsed) && (
          <button
            type="button"
            className="ve-button ve-button-quiet ve-live-action"
            disabled={live.extending}
            onClick={live.extend}
          >
            <Plus size={16} aria-hidden="true" />
            <span className="ve-live-label">60 min</span>
          </button>
        )}
        <button
          type="button"
          className={`ve-button ve-live-action${live.listening ? ' ve-live-button-live' : ''}`}
          disabled={live.ended && !live.listening}
          onClick={live.toggleListening}
        >
          {live.listening ? <Square size={16} aria-hidden="true" /> : <Mic size={16} aria-hidden="true" />}
          <span className="ve-live-label">{live.listening ? 'Stop listening' : 'Start listening'}</span>
        </button>
        <EndControl live={live} />
      </div>
    </header>
  );
}
