import { type ComponentType, lazy } from 'react';

export const SCREEN_LOAD_FAILED = 'Velmo could not load this screen. Reload the page to try again.';

function ScreenLoadFailed() {
  return (
    <div className="ve-loading-page">
      <p role="alert">{SCREEN_LOAD_FAILED}</p>
    </div>
  );
}

/**
 * A screen whose code is fetched the first time it is shown, so the first screen (sign-in or
 * the dashboard) does not parse, keep and paint-prepare the large live screens. A failed fetch
 * (the web app updated under an open tab, say) shows a sentence in place of a blank window.
 */
export function lazyScreen<Props extends object>(
  load: () => Promise<ComponentType<Props>>,
): ComponentType<Props> {
  return lazy(() =>
    load().then(
      (screen) => ({ default: screen }),
      () => ({ default: ScreenLoadFailed as ComponentType<Props> }),
    ),
  );
}
