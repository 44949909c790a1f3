import { X } from 'lucide-react';

import type { SpeechModel } from '../../../service/speechModel';
import { SpeechModelNote } from '../../../shared/speechModel/SpeechModelNote';
import { meetingBanner, waitingBanner } from './display';

const MODEL_MEANWHILE = 'Velmo writes down what was said once it is there; typed questions work now.';

export interface BannersProps {
  /** Meeting apps to name; empty when none is open or listening has begun. */
  meetings: string[];
  notice: string;
  /** Lines waiting for the connection or the speech model. */
  waiting: number;
  /** The speech model the waiting lines wait for; null when they wait for the connection. */
  waitingFor: SpeechModel | null;
  /** The waiting lines wait while the service catches up (it answered "busy"). */
  waitingBusy?: boolean;
  /** The speech model, where it writes down what is heard (the desktop app); else null. */
  speechModel: SpeechModel | null;
  onCloseNotice: () => void;
}

export function Banners({
  meetings,
  notice,
  waiting,
  waitingFor,
  waitingBusy = false,
  speechModel,
  onCloseNotice,
}: BannersProps) {
  const waitingForModel = waiting > 0 && waitingFor !== null;
  return (
    <>
      {meetings.length > 0 && (
        <div className="ve-live-banner ve-live-banner-info" role="status">
          {meetingBanner(meetings)}
        </div>
      )}
      {/* Lines held up by the model say its state themselves. */}
      {!waitingForModel && <SpeechModelNote model={speechModel} meanwhile={MODEL_MEANWHILE} />}
      {waiting > 0 && (
        <div className="ve-live-banner ve-live-banner-info" role="status">
          {waitingBanner(waiting, waitingFor, waitingBusy)}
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
