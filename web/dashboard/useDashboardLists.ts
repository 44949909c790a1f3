import { useCallback, useEffect, useRef, useState } from 'react';

import { serviceRequest } from '../service/serviceRequest';
import type { CvRecord, DocumentRecord, SessionRecord } from './dashboardTypes';
import { failureText } from './failureText';

type ListName = 'sessions' | 'documents' | 'cvs';

const LOAD_FAILED: Record<ListName, string> = {
  sessions: 'Your interviews could not be loaded. Reload the page to try again.',
  documents: 'Your documents could not be loaded. Reload the page to try again.',
  cvs: '',
};

/**
 * The three lists the dashboard shows, as the service holds them. Each load answers only if no
 * later load of the same list started, so a slow old reply never overwrites a newer one. A
 * failed load keeps the list as it was.
 */
export function useDashboardLists(showError: (text: string) => void) {
  const [sessions, setSessions] = useState<SessionRecord[]>([]);
  const [documents, setDocuments] = useState<DocumentRecord[]>([]);
  const [cvs, setCvs] = useState<CvRecord[] | null>(null);
  const turns = useRef<Record<ListName, number>>({ sessions: 0, documents: 0, cvs: 0 });

  const load = useCallback(
    async <T>(
      list: ListName,
      path: string,
      pick: (reply: Record<string, unknown>) => T[],
      set: (v: T[]) => void,
    ) => {
      const turn = ++turns.current[list];
      try {
        const reply = await serviceRequest<Record<string, unknown>>(path);
        if (turns.current[list] === turn) set(pick(reply ?? {}));
      } catch (failure) {
        // CVs are optional: without them the form offers the way to add one.
        if (turns.current[list] === turn && list !== 'cvs')
          showError(failureText(failure, LOAD_FAILED[list]));
      }
    },
    [showError],
  );

  const reload = useCallback(
    () =>
      Promise.all([
        load('sessions', '/api/sessions', (r) => listOf<SessionRecord>(r.sessions), setSessions),
        load('documents', '/api/documents', (r) => listOf<DocumentRecord>(r.documents), setDocuments),
      ]).then(() => {}),
    [load],
  );

  const reloadCvs = useCallback(
    () => load('cvs', '/api/cvs', (r) => listOf<CvRecord>(r.cvs), setCvs),
    [load],
  );

  useEffect(() => {
    void reload();
    void reloadCvs();
  }, [reload, reloadCvs]);

  // CVs are managed on the web site: coming back to this window picks up what changed there.
  useEffect(() => {
    const onReturn = () => {
      if (document.visibilityState === 'visible') void reloadCvs();
    };
    window.addEventListener('focus', onReturn);
    document.addEventListener('visibilitychange', onReturn);
    return () => {
      window.removeEventListener('focus', onReturn);
      document.removeEventListener('visibilitychange', onReturn);
    };
  }, [reloadCvs]);

  return { sessions, documents, cvs: cvs ?? [], reload };
}

function listOf<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}
