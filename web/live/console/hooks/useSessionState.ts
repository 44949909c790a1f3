import { type Dispatch, useCallback, useEffect, useReducer, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { fetchSession } from '../../session/fetchSession';
import { failureText, isNotFound, setAutoAnswer } from '../sessionCalls';
import { EMPTY_VIEW, type SessionEvent, sessionReducer } from '../sessionState';

export const POLL_MS = 2000;

export type SessionDispatch = Dispatch<SessionEvent>;

/**
 * The session as the console holds it: loaded, polled every 2 s, and its clock ticking;
 * `reachedAt` is the time of the last fetch that got through.
 */
export function useSessionState(id: string, setNotice: (text: string) => void) {
  const navigate = useNavigate();
  const [view, dispatch] = useReducer(sessionReducer, EMPTY_VIEW);
  const [loadError, setLoadError] = useState('');
  const [reachedAt, setReachedAt] = useState(0);

  useEffect(() => {
    let shown = true;
    const load = async () => {
      try {
        const reply = await fetchSession(id);
        if (!shown) return;
        dispatch({ type: 'fetched', reply, now: Date.now() });
        setReachedAt(Date.now());
      } catch (failure) {
        if (!shown) return;
        if (isNotFound(failure)) navigate('/dashboard', { replace: true });
        else setLoadError(failureText(failure));
      }
    };
    void load();
    const timer = setInterval(load, POLL_MS);
    return () => {
      shown = false;
      clearInterval(timer);
    };
  }, [id, navigate]);

  useEffect(() => {
    const timer = setInterval(() => dispatch({ type: 'ticked', now: Date.now() }), 1000);
    return () => clearInterval(timer);
  }, []);

  const toggleAutoAnswer = useCallback(
    async (on: boolean) => {
      dispatch({ type: 'auto-answer-set', on });
      try {
        dispatch({ type: 'session-replaced', session: await setAutoAnswer(id, on) });
      } catch (failure) {
        setNotice(failureText(failure));
      }
    },
    [id, setNotice],
  );

  return { view, dispatch, loadError, reachedAt, toggleAutoAnswer };
}
