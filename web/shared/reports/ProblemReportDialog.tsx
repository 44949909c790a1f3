import { Bug, Camera, CircleCheck, ImagePlus, Send, X } from 'lucide-react';
import { type ChangeEvent, useEffect, useId, useRef, useState } from 'react';

import { serviceRequest } from '../../service/serviceRequest';
import { ServiceError } from '../../service/ServiceError';
import { Modal } from '../Modal';
import { platform } from '../platform';
import { captureOwnWindow } from './captureOwnWindow';
import { describeSystem } from './describeSystem';
import { readPicture } from './readPicture';
import { reportForm } from './reportForm';
import './reports.css';

interface ProblemReportDialogProps {
  page: string;
  /** The picture taken when the user asked to report, as a data address. */
  initialPicture: string | null;
  onClose: () => void;
}

// Long enough for the window to be drawn again without the dialog before the picture is taken.
const REDRAW_MS = 180;

const pasteKey = () => (/mac/i.test(navigator.userAgent) ? '⌘' : 'Ctrl');

function sendFailure(error: unknown): string {
  if (error instanceof ServiceError) {
    // "Request failed." is what the request function says when the service said nothing.
    const said = error.message && error.message !== 'Request failed.';
    return said ? error.message : 'Your report could not be sent. Try again.';
  }
  // fetch itself failed: the service is down or out of reach.
  return 'Velmo could not reach its service. Check your connection and send the report again.';
}

/** The problem-report dialog: a description, an optional picture, and sending them. */
export function ProblemReportDialog({ page, initialPicture, onClose }: ProblemReportDialogProps) {
  const heading = useId();
  const field = useId();
  const [picture, setPicture] = useState(initialPicture);
  const [description, setDescription] = useState('');
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const [error, setError] = useState('');
  const [hiddenForRetake, setHiddenForRetake] = useState(false);
  // Asked for once, when the dialog opens; a failure leaves it empty.
  const [version] = useState(() => {
    try {
      return platform().appVersion();
    } catch {
      return '';
    }
  });
  const descriptionField = useRef<HTMLTextAreaElement>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const desktop = platform().pictureOfOwnWindow !== null;

  useEffect(() => {
    descriptionField.current?.focus();
  }, []);

  // Escape closes, unless a report is on its way.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !sending) onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [sending, onClose]);

  const attach = async (file: File) => {
    const read = await readPicture(file);
    if ('error' in read) {
      setError(read.error);
    } else {
      setError('');
      setPicture(read.picture);
    }
  };

  // A pasted image anywhere in the dialog is attached; other pastes are the page's own.
  useEffect(() => {
    if (sent) return;
    const onPaste = (event: ClipboardEvent) => {
      const item = [...(event.clipboardData?.items ?? [])].find(
        (entry) => entry.kind === 'file' && entry.type.startsWith('image/'),
      );
      const file = item?.getAsFile();
      if (!file) return;
      event.preventDefault();
      void attach(file);
    };
    document.addEventListener('paste', onPaste);
    return () => document.removeEventListener('paste', onPaste);
  }, [sent]);

  const onChosen = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Reset, so that choosing the same file again is a change too.
    event.target.value = '';
    if (file) await attach(file);
  };

  const retake = async () => {
    setHiddenForRetake(true);
    await new Promise((done) => setTimeout(done, REDRAW_MS));
    const taken = await captureOwnWindow();
    setHiddenForRetake(false);
    if (taken) {
      setPicture(taken);
      setError('');
    } else {
      setError('Could not take a picture. Attach one instead.');
    }
  };

  const send = async () => {
    if (description.trim().length < 3) {
      setError('Tell us what went wrong in a few words.');
      descriptionField.current?.focus();
      return;
    }
    setSending(true);
    setError('');
    try {
      const form = reportForm({ description, version, page, picture });
      await serviceRequest('/api/bug-report', { method: 'POST', form });
      setSent(true);
    } catch (failure) {
      setError(sendFailure(failure));
    } finally {
      setSending(false);
    }
  };

  const system = describeSystem(version);
  return (
    <Modal
      labelledBy={heading}
      invisible={hiddenForRetake}
      onBackdrop={sending ? undefined : onClose}
      className="ve-report-dialog"
    >
      <header className="ve-modal-head">
        <Bug size={22} aria-hidden="true" className="ve-report-bug" />
        <div className="ve-modal-head-text">
          <h2 id={heading}>Report a problem</h2>
          <p>Goes straight to the Velmo team. We reply by email.</p>
        </div>
        <button
          type="button"
          className="ve-icon-button"
          aria-label="Close"
          disabled={sending}
          onClick={onClose}
        >
          <X size={18} aria-hidden="true" />
        </button>
      </header>
      {sent ? (
        <div className="ve-report-sent" role="status">
          <CircleCheck size={36} aria-hidden="true" />
          <strong>Thank you. Your report was sent.</strong>
          <p>We read every report and will reply to your account email if we need more details.</p>
          <button type="button" className="ve-button" onClick={onClose}>
            Done
          </button>
        </div>
      ) : (
        <form
          className="ve-report-form"
          onSubmit={(event) => {
            event.preventDefault();
            void send();
          }}
        >
          <label htmlFor={field} className="ve-report-label">
            What happened? <span className="ve-report-mark">Required</span>
          </label>
          <textarea
            id={field}
            ref={descriptionField}
            rows={5}
            maxLength={5000}
            placeholder="What did you do, what did you expect, and what happened instead?"
            value={description}
            onChange={(event) => setDescription(event.target.value)}
          />
          <div className="ve-report-label">
            Screenshot <span className="ve-report-mark">{picture ? 'Included' : 'Optional'}</span>
          </div>
          {picture ? (
            <div className="ve-report-picture">
              <img src={picture} alt="Screenshot to send" />
              <div className="ve-report-picture-actions">
                {desktop && (
                  <button type="button" className="ve-icon-button" onClick={() => void retake()}>
                    <Camera size={16} aria-hidden="true" /> Retake
                  </button>
                )}
                <button type="button" className="ve-icon-button" onClick={() => chooser.current?.click()}>
                  Replace
                </button>
                <button type="button" className="ve-icon-button ve-danger" onClick={() => setPicture(null)}>
                  Remove
                </button>
              </div>
            </div>
          ) : (
            <div className="ve-report-no-picture">
              <button type="button" className="ve-report-add" onClick={() => chooser.current?.click()}>
                <ImagePlus size={20} aria-hidden="true" />
                <strong>Add a screenshot</strong>
                <span>Click to choose an image, or paste one with {pasteKey()}+V.</span>
              </button>
              {desktop && (
                <button type="button" className="ve-icon-button" onClick={() => void retake()}>
                  <Camera size={16} aria-hidden="true" /> Take a picture of Velmo
                </button>
              )}
            </div>
          )}
          <input
            ref={chooser}
            type="file"
            accept="image/*"
            hidden
            data-testid="report-file"
            onChange={(event) => void onChosen(event)}
          />
          <p className="ve-report-also">
            Also sent: {system}
            {page ? ` · ${page}` : ''}
          </p>
          {error && (
            <div className="ve-alert" role="alert">
              {error}
            </div>
          )}
          <div className="ve-report-buttons">
            <button type="button" className="ve-button ve-button-quiet" disabled={sending} onClick={onClose}>
              Cancel
            </button>
            <button type="submit" className="ve-button" disabled={sending}>
              <Send size={16} aria-hidden="true" />
              {sending ? 'Sending…' : 'Send report'}
            </button>
          </div>
        </form>
      )}
    </Modal>
  );
}
