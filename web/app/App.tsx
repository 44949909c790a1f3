import { useEffect, useState } from 'react';

import { invokeShell, isDesktopShell, shellBridge } from '../shell/bridge';

/** Start screen until the real screens arrive: says where the front end runs. */
export function App() {
  const inShell = isDesktopShell();
  const [hidden, setHidden] = useState<string>('');

  useEffect(() => {
    if (!inShell) return;
    invokeShell<boolean>('is_hidden').then(
      (value) => setHidden(value ? 'on' : 'off'),
      (error: unknown) => setHidden(String(error)),
    );
  }, [inShell]);

  return (
    <main className="start">
      <h1>Velmo</h1>
      <p data-testid="where">
        {inShell
          ? `Running inside the ${shellBridge()?.app.name ?? 'Velmo'} desktop app ${shellBridge()?.app.version ?? ''}.`.replace(
              ' .',
              '.',
            )
          : 'Running in a browser.'}
      </p>
      {inShell && <p data-testid="hidden">Hidden from screen share: {hidden || '…'}</p>}
    </main>
  );
}
