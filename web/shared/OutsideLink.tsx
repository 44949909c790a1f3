import type { ReactNode } from 'react';

import { platform } from './platform';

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
  return (
    <a href={href} className={className} {...platform().outsideLinkTarget}>
      {children}
    </a>
  );
}
