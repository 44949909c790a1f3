import { X } from 'lucide-react';

/** One notice under the section head; the error one is an alert, the other a status. */
export function NoticeBar({
  kind,
  text,
  onClose,
}: {
  kind: 'error' | 'success';
  text: string;
  onClose: () => void;
}) {
  if (!text) return null;
  return (
    <div role={kind === 'error' ? 'alert' : 'status'} className={`ve-dash-notice ve-dash-notice-${kind}`}>
      <span>{text}</span>
      <button
        type="button"
        className="ve-dash-icon-button"
        aria-label="Close"
        title="Close"
        onClick={onClose}
      >
        <X size={16} aria-hidden="true" />
      </button>
    </div>
  );
}
