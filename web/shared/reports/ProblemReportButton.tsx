import { Bug } from 'lucide-react';
import { useState } from 'react';

import { captureOwnWindow } from './captureOwnWindow';
import { ProblemReportDialog } from './ProblemReportDialog';

interface ProblemReportButtonProps {
  /** The screen the report is sent from. */
  page: string;
  variant?: 'button' | 'nav' | 'icon';
  label?: string;
}

/** Opens the problem-report dialog with a picture of the window as it was when pressed. */
export function ProblemReportButton({
  page,
  variant = 'button',
  label = 'Report a problem',
}: ProblemReportButtonProps) {
  const [taking, setTaking] = useState(false);
  const [open, setOpen] = useState<{ picture: string | null } | null>(null);

  const press = async () => {
    setTaking(true);
    // Before the dialog is drawn, so the picture shows what the user saw.
    const picture = await captureOwnWindow();
    setTaking(false);
    setOpen({ picture });
  };

  const text = taking ? 'Taking a picture…' : label;
  return (
    <>
      <button
        type="button"
        className={`ve-tool-button ve-report-button ve-report-${variant}`}
        title={label}
        aria-label={variant === 'icon' ? label : undefined}
        disabled={taking}
        onClick={() => void press()}
      >
        <Bug size={16} aria-hidden="true" />
        {variant !== 'icon' && <span>{text}</span>}
      </button>
      {open && (
        <ProblemReportDialog page={page} initialPicture={open.picture} onClose={() => setOpen(null)} />
      )}
    </>
  );
}
