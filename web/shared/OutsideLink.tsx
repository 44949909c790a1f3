import type { ReactNode } from 'react';

import { isDesktopShell } from '../shell/bridge';

/**
 * A link to another web site: a new tab in a browser; inside the desktop app no target, so the
 * link handling can pass it to the system browser.
 */
export function OutsideLink({
  href,
  children,
  className,
}: {
  href: string;
  children: ReactNode;
  className?: string;
}) {
  if (isDesktopShell()) {
    return (
      <a href={href} className={className}>
        {children}
      </a>
    );
  }
  return (
    <a href={href} className={className} target="_blank" rel="noopener noreferrer">
      {children}
    </a>
  );
}
