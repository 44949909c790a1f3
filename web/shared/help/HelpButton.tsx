import { BookOpen, CircleHelp, X } from 'lucide-react';
import { useEffect, useId, useRef, useState } from 'react';

import { Modal } from '../Modal';
import { VideoGuide } from './VideoGuide';

interface HelpButtonProps {
  /** The chapter the dialog opens at. */
  chapter: string;
  /** Only the icon, without the word "Help". */
  compact?: boolean;
  /** Opens the full guide; when given, the dialog offers "Full guide". */
  onOpenGuide?: () => void;
}

// Several help buttons may be on screen at once (a section head and a side bar); F1 opens the
// dialog of the newest only, so one key press never opens two dialogs.
const onScreen: symbol[] = [];

/** The help button and its dialog of narrated videos; F1 opens it while the button is shown. */
export function HelpButton({ chapter, compact = false, onOpenGuide }: HelpButtonProps) {
  const [open, setOpen] = useState(false);
  const me = useRef(Symbol('help'));

  useEffect(() => {
    const token = me.current;
    onScreen.push(token);
    const onKey = (event: KeyboardEvent) => {
      if (onScreen[onScreen.length - 1] !== token) return;
      if (event.key === 'F1') {
        event.preventDefault();
        setOpen(true);
      } else if (event.key === 'Escape') {
        setOpen(false);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      onScreen.splice(onScreen.indexOf(token), 1);
    };
  }, []);

  return (
    <>
      <button
        type="button"
        className={`ve-tool-button${compact ? ' ve-help-compact' : ''}`}
        title="Help: watch how it works (F1)"
        aria-label="Help"
        onClick={() => setOpen(true)}
      >
        <CircleHelp size={16} aria-hidden="true" />
        {!compact && <span>Help</span>}
      </button>
      {open && (
        <HelpDialog
          chapter={chapter}
          onClose={() => setOpen(false)}
          onOpenGuide={
            onOpenGuide &&
            (() => {
              setOpen(false);
              onOpenGuide();
            })
          }
        />
      )}
    </>
  );
}

function HelpDialog({
  chapter,
  onClose,
  onOpenGuide,
}: {
  chapter: string;
  onClose: () => void;
  onOpenGuide?: () => void;
}) {
  const heading = useId();
  return (
    <Modal labelledBy={heading} wide onBackdrop={onClose} className="ve-help-dialog">
      <header className="ve-modal-head">
        <div className="ve-modal-head-text">
          <h2 id={heading}>How to use Velmo</h2>
          <p>Short videos with narration. Pick any chapter on the right.</p>
        </div>
        {onOpenGuide && (
          <button type="button" className="ve-icon-button" onClick={onOpenGuide}>
            <BookOpen size={16} aria-hidden="true" />
            Full guide
          </button>
        )}
        <button type="button" className="ve-icon-button" aria-label="Close" onClick={onClose}>
          <X size={18} aria-hidden="true" />
        </button>
      </header>
      <VideoGuide first={chapter} playAtOnce inDialog />
    </Modal>
  );
}
