import { useCallback, useEffect, useState } from 'react';

import { invokeShell, listenShell } from '../../../shell/bridge';
import type { LivePlatform } from '../platform/livePlatform';
import { failureText } from '../sessionCalls';

/** The floating panel of the desktop app: whether it is open, and the button that toggles it. */
export function usePanel(id: string, platform: LivePlatform, setNotice: (text: string) => void) {
  const [panelOpen, setPanelOpen] = useState(false);

  useEffect(() => {
    if (!platform.desktop) return;
    let shown = true;
    invokeShell('is_panel_open').then(
      (open) => shown && setPanelOpen(open === true),
      () => {},
    );
    const offOpened = listenShell('panel-opened', () => setPanelOpen(true));
    const offClosed = listenShell('panel-closed', () => setPanelOpen(false));
    return () => {
      shown = false;
      offOpened();
      offClosed();
    };
  }, [platform]);

  const togglePanel = async () => {
    try {
      if (panelOpen) {
        await invokeShell('close_panel');
        setPanelOpen(false);
      } else {
        const limit = await invokeShell('open_panel', { sessionId: id });
        setPanelOpen(true);
        if (typeof limit === 'string' && limit) setNotice(limit);
      }
    } catch (failure) {
      setNotice(failureText(failure));
    }
  };

  /** Closes the panel without waiting, as a session ends; a failure is of no interest then. */
  const closePanel = useCallback(() => {
    if (platform.desktop) invokeShell('close_panel').catch(() => {});
  }, [platform]);

  return { panelOpen, togglePanel, closePanel };
}
