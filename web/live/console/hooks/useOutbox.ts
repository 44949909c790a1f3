import { useCallback, useEffect, useRef, useState } from 'react';

import type { SpeechModel } from '../../../service/speechModel';
import type { ActionReply } from '../../session/sessionReply';
import { Outbox } from '../outbox/Outbox';
import { outboxKey } from '../outbox/outboxStorage';
import { failureText, postLine, segmentsTelling, transcribe } from '../sessionCalls';
import type { SessionDispatch } from './useSessionState';

interface OutboxInputs {
  id: string;
  dispatch: SessionDispatch;
  setNotice: (text: string) => void;
  /** The service refused a line because the session is over. */
  onLineRefusedAsOver: () => void;
}

/**
 * What waits in the outbox, and the speech model it waits for (null: the connection, or the
 * service catching up when `busy`).
 */
export interface Waiting {
  count: number;
  model: SpeechModel | null;
  busy: boolean;
}

const NOTHING_WAITS: Waiting = { count: 0, model: null, busy: false };

/**
 * The console's outbox: what is heard or typed goes through it, in order, and waits out a lost
 * connection or a speech model still on its way.
 */
export function useOutbox({ id, dispatch, setNotice, onLineRefusedAsOver }: OutboxInputs) {
  const [waiting, setWaiting] = useState<Waiting>(NOTHING_WAITS);
  const outbox = useRef<Outbox<ActionReply> | null>(null);
  // The outbox outlives renders; it reaches the newest handlers through this.
  const handlers = useRef({ dispatch, setNotice, onLineRefusedAsOver });
  useEffect(() => {
    handlers.current = { dispatch, setNotice, onLineRefusedAsOver };
  });

  const outboxOf = useCallback(() => {
    if (!outbox.current) {
      outbox.current = new Outbox<ActionReply>(
        outboxKey(id),
        {
          transcribe: (wav, speaker, voice) =>
            transcribe(id, wav, speaker, voice).then(
              segmentsTelling((text) => handlers.current.setNotice(text)),
            ),
          post: (line) => postLine(id, line.speaker, line.text, line.answer, line.key),
        },
        {
          posted: (reply) => {
            handlers.current.dispatch({ type: 'line-posted', line: reply.transcript, answer: reply.answer });
            if (reply.error) handlers.current.setNotice(reply.error);
          },
          refused: (failure) => handlers.current.setNotice(failureText(failure)),
          over: (failure, refused) => {
            handlers.current.dispatch({ type: 'refused-as-over' });
            // Refused lines end listening; a refused transcription leaves that to the user.
            if (refused === 'line') handlers.current.onLineRefusedAsOver();
            handlers.current.setNotice(failureText(failure));
          },
          waiting: (count, model, busy) => setWaiting(count > 0 ? { count, model, busy } : NOTHING_WAITS),
        },
      );
    }
    return outbox.current;
  }, [id]);

  useEffect(() => {
    if (outbox.current?.isClosed) outbox.current = null;
    outboxOf().start();
    // Kept after closing: the last words that leaving the console flushes still go through it.
    return () => outbox.current?.close();
  }, [outboxOf]);

  return { waiting, outboxOf };
}
