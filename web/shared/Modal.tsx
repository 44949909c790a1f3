import { type ReactNode, useEffect, useRef } from 'react';

import './modal.css';

interface ModalProps {
  /** The id of the heading that names the dialog. */
  labelledBy: string;
  /** Wide dialogs (the help dialog) may grow to 1 180 pixels, others stay at 560. */
  wide?: boolean;
  /** Called on a press of the backdrop itself; absent, the backdrop does nothing. */
  onBackdrop?: () => void;
  /** Kept in place but not drawn, so a picture of the window behind can be taken. */
  invisible?: boolean;
  className?: string;
  children: ReactNode;
}

/** A modal dialog on the overlay backdrop, shared by help and problem reports. */
export function Modal({
  labelledBy,
  wide = false,
  onBackdrop,
  invisible = false,
  className,
  children,
}: ModalProps) {
  const backdrop = useRef<HTMLDivElement>(null);
  // The page behind stays where it was while the dialog is open.
  useEffect(() => {
    const before = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      document.body.style.overflow = before;
    };
  }, []);
  return (
    <div
      ref={backdrop}
      className={`ve-modal-backdrop${invisible ? ' ve-modal-invisible' : ''}`}
      data-testid="modal-backdrop"
      onMouseDown={(event) => {
        if (event.target === backdrop.current) onBackdrop?.();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        className={`ve-modal${wide ? ' ve-modal-wide' : ''}${className ? ` ${className}` : ''}`}
      >
        {children}
      </div>
    </div>
  );
}
