import { X } from 'lucide-react';

import type { LiveSession } from '../useLiveSession';
import { meetingBanner } from './display';

export function Banners({ live }: { live: LiveSession }) {
  const meetingShown = live.openMeetings.length > 0 && !live.listening && !live.ended;
  return (
    <>
      {meetingShown && (
        <div className="ve-live-banner ve-live-banner-info" role="status">
          {meetingBanner(live.openMeetings)}
        </div>
      )}
      {live.notice && (
        <div className="ve-live-banner ve-live-banner-error" role="alert">
          <span>{live.notice}</span>
          <button
            type="button"
            className="ve-live-banner-close"
            aria-label="Close"
            onClick={live.closeNotice}
          >
            <X size={16} aria-hidden="true" />
          </button>
        </div>
      )}
    </>
  );
}
