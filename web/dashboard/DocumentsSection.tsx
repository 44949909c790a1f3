import { FileText, Image, Trash2 } from 'lucide-react';
import { type ChangeEvent, type DragEvent, useRef, useState } from 'react';

import { ServiceError } from '../service/ServiceError';
import { serviceRequest } from '../service/serviceRequest';
import { formatShortDate } from '../shared/formatShortDate';
import type { DocumentRecord, Notices } from './dashboardTypes';
import {
  addDocuments,
  addedNotice,
  CHOOSER_TYPES,
  isPictureName,
  MAX_DOCUMENTS,
  wordEstimate,
} from './documentFiles';
import { failureText } from './failureText';

const ALREADY_GONE =
  'This document had already been removed, perhaps in another window. The list now shows what Velmo keeps.';

interface DocumentsProps extends Notices {
  documents: DocumentRecord[];
  /** Reloads sessions and documents from the service. */
  reload: () => Promise<void>;
}

/** The user's documents: the list with removal, and the drop zone that adds more. */
export function DocumentsSection({ documents, reload, showError, showSuccess }: DocumentsProps) {
  const [progress, setProgress] = useState('');
  const [working, setWorking] = useState(false);
  const [dragging, setDragging] = useState(false);
  const [confirming, setConfirming] = useState<string | null>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const busy = useRef(false);
  const full = documents.length >= MAX_DOCUMENTS;

  async function addBatch(files: File[]) {
    if (files.length === 0 || busy.current) return;
    busy.current = true;
    setWorking(true);
    showError('');
    showSuccess('');
    try {
      const { added, failures } = await addDocuments(files, setProgress);
      showSuccess(addedNotice(added));
      showError(failures.join(' · '));
      await reload();
    } finally {
      busy.current = false;
      setWorking(false);
    }
  }

  const onChosen = (event: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(event.target.files ?? []);
    // Emptied so that choosing the same file again is a change the chooser reports.
    event.target.value = '';
    void addBatch(files);
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    void addBatch(Array.from(event.dataTransfer?.files ?? []));
  };

  async function remove(id: string) {
    setConfirming(null);
    try {
      await serviceRequest(`/api/documents/${encodeURIComponent(id)}`, { method: 'DELETE' });
      showSuccess('Document removed.');
    } catch (failure) {
      const gone = failure instanceof ServiceError && failure.status === 404;
      showError(gone ? ALREADY_GONE : failureText(failure, 'Could not remove the document.'));
    }
    // Also after a failure: a document another window removed is gone from the list too.
    await reload();
  }

  return (
    <div className="ve-dash-docs">
      <section className="ve-card ve-dash-card" aria-labelledby="ve-dash-your-docs">
        <div>
          <h2 id="ve-dash-your-docs">Your documents</h2>
          <p className="ve-settings-sub">{documents.length} of 20 files</p>
        </div>
        {documents.length === 0 ? (
          <p className="ve-dash-muted">
            No documents yet. Velmo already uses the CV you choose for each interview.
          </p>
        ) : (
          <ul className="ve-dash-doc-list">
            {documents.map((doc) => {
              const id = String(doc.id);
              const Icon = isPictureName(doc.filename) ? Image : FileText;
              const words = wordEstimate(doc.characters);
              return (
                <li key={id} className="ve-dash-doc">
                  <Icon size={18} aria-hidden="true" data-icon={Icon === Image ? 'picture' : 'document'} />
                  <div className="ve-dash-doc-text">
                    <strong title={doc.filename}>{doc.filename}</strong>
                    <small>{[formatShortDate(doc.created_at), words].filter(Boolean).join(' · ')}</small>
                  </div>
                  {confirming === id ? (
                    <span className="ve-dash-confirm">
                      <button
                        type="button"
                        className="ve-button ve-button-quiet"
                        onClick={() => setConfirming(null)}
                      >
                        Keep
                      </button>
                      <button
                        type="button"
                        className="ve-button ve-button-danger"
                        onClick={() => void remove(id)}
                      >
                        Delete
                      </button>
                    </span>
                  ) : (
                    <button
                      type="button"
                      className="ve-dash-icon-button ve-dash-danger"
                      title="Remove"
                      aria-label={`Remove ${doc.filename}`}
                      onClick={() => setConfirming(id)}
                    >
                      <Trash2 size={16} aria-hidden="true" />
                    </button>
                  )}
                </li>
              );
            })}
          </ul>
        )}
      </section>

      <section
        className={`ve-card ve-dash-card ve-dash-drop${dragging ? ' ve-dash-dragging' : ''}`}
        aria-labelledby="ve-dash-add-docs"
        data-testid="drop-zone"
        onDragOver={(event) => {
          event.preventDefault();
          setDragging(true);
        }}
        onDragLeave={() => setDragging(false)}
        onDrop={onDrop}
      >
        <h2 id="ve-dash-add-docs">{dragging ? 'Drop to add' : 'Add documents'}</h2>
        <p className="ve-dash-muted">
          Drag files here, or choose them. PDF (also scanned), Word, text or a photo of a page, up to 10 MB
          each.
        </p>
        <input
          ref={chooser}
          type="file"
          multiple
          hidden
          accept={CHOOSER_TYPES}
          disabled={working || full}
          data-testid="document-chooser"
          onChange={onChosen}
        />
        <div>
          <button
            type="button"
            className="ve-button"
            disabled={working || full}
            onClick={() => chooser.current?.click()}
          >
            {working ? 'Working…' : 'Choose files'}
          </button>
        </div>
        {working && progress && (
          <p role="status" className="ve-dash-muted">
            {progress}
          </p>
        )}
        {full && (
          <p className="ve-dash-muted">
            You have 20 documents, the most Velmo keeps. Remove one to add another.
          </p>
        )}
      </section>
    </div>
  );
}
