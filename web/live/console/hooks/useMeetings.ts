import { useEffect, useState } from 'react';

import { invokeShell } from '../../../shell/bridge';
import type { LivePlatform } from '../platform/livePlatform';

export const MEETINGS_MS = 5000;

/** The meeting apps the desktop app sees running, asked at once and every few seconds. */
export function useMeetings(platform: LivePlatform): string[] {
  const [openMeetings, setOpenMeetings] = useState<string[]>([]);
  useEffect(() => {
    if (!platform.desktop) return;
    let shown = true;
    const detect = () =>
      invokeShell('detect_active_meetings').then(
        (names) => shown && setOpenMeetings(Array.isArray(names) ? names.map(String) : []),
        () => {},
      );
    void detect();
    const timer = setInterval(detect, MEETINGS_MS);
    return () => {
      shown = false;
      clearInterval(timer);
    };
  }, [platform]);
  return openMeetings;
}
