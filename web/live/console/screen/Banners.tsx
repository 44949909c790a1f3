import { X } from 'lucide-react';

import { meetingBanner, waitingBanner } from './display';

export interface BannersProps {
  /** Meeting apps to name; empty when none is open or listening has begun. */
  meetings: string[];
  notice: string;
  /** Lines waiting for the connection. */
  waiting: number;
  onCloseNotice: () => void;
}

export function Banners({ meetings, notice, waiting, onCloseNotice }: BannersProps) {
  return (
    <>
      {meetings.length > 0 && (
        <div className="ve-live-banner ve-live-banner-info" role="status">
          {meetingBanner(meetings)}
        </div>
      )}
      {waiting > 0 && (
        <div className="ve-live-banner ve-live-banner-info" role="status">
          {waitingBanner(waiting)}
        </div>
      )}
      {notice && (
        <div className="ve-live-banner ve-live-banner-error" role="alert">
          <span>{notice}</span>
          <button type="button" className="ve-live-banner-close" aria-label="Close" onClick={onCloseNotice}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      )}
    </>
  );
}
