import type { ReactNode } from 'react';

import { Logo } from './Logo';

/** Holds a route's place until its screen is built, so routing and guards work end to end. */
export function Placeholder({ title, children }: { title: string; children?: ReactNode }) {
  return (
    <main className="ve-placeholder">
      <header className="ve-placeholder-head">
        <Logo size={34} />
        <h1>{title}</h1>
      </header>
      {children}
    </main>
  );
}
