import type { ReactNode } from 'react';
import { ErrorBoundary } from 'react-error-boundary';

export const WINDOW_FAILED =
  'Velmo ran into a problem and cannot show this window. Reload it to carry on; your interviews are kept.';

/** Reloads the window; an object of its own so tests can watch it. */
export const page = {
  reload(): void {
    window.location.reload();
  },
};

function WindowFailed() {
  return (
    <main className="ve-loading-page ve-crashed-page">
      <p role="alert">{WINDOW_FAILED}</p>
      <button type="button" className="ve-button" onClick={() => page.reload()}>
        Reload
      </button>
    </main>
  );
}

/** A fault while drawing any screen shows a sentence and a way back instead of a blank window. */
export function AppErrorBoundary({ children }: { children: ReactNode }) {
  return (
    <ErrorBoundary
      FallbackComponent={WindowFailed}
      onError={(error) => console.error('Velmo could not draw this window:', error)}
    >
      {children}
    </ErrorBoundary>
  );
}
