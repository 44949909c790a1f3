import { useState } from 'react';

import { applyCaptureHidden, readCaptureHidden } from '../../../shared/captureHidden';
import { failureText } from '../sessionCalls';

/** The "Hidden from screen share" switch: shows the new value at once, the old one if refused. */
export function useHiddenFromShare(setNotice: (text: string) => void) {
  const [hiddenFromShare, setHiddenFromShare] = useState(readCaptureHidden);
  const toggleHiddenFromShare = async (on: boolean) => {
    const before = hiddenFromShare;
    setHiddenFromShare(on);
    try {
      await applyCaptureHidden(on);
    } catch (failure) {
      setHiddenFromShare(before);
      setNotice(failureText(failure));
    }
  };
  return { hiddenFromShare, toggleHiddenFromShare };
}
