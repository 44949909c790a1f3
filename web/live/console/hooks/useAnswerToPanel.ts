import { useEffect, useRef } from 'react';

import { invokeShell } from '../../../shell/bridge';
import type { AnswerRecord, RecordId } from '../../session/sessionRecords';
import type { LivePlatform } from '../platform/livePlatform';

/**
 * Tells the floating panel of the newest answer as soon as the console has it, through the
 * shell's broadcast; the panel would otherwise see it only at its next poll.
 */
export function useAnswerToPanel(id: string, platform: LivePlatform, newest: AnswerRecord | undefined) {
  const told = useRef<RecordId | null>(null);
  useEffect(() => {
    if (!platform.desktop || !newest || told.current === newest.id) return;
    told.current = newest.id;
    // The panel's own poll is the safety net: a failure here costs only time.
    invokeShell('announce_answer', { sessionId: id, answer: newest }).catch(() => {});
  }, [id, platform, newest]);
}
