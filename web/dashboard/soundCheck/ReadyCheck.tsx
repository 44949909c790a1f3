import { useEffect, useState } from 'react';

import { type ReadyLine, readyLines, type ScreenSharing, screenLine } from './readyCheck';
import type { SoundCheckPlatform } from './soundCheckPlatformTypes';
import type { HeardTexts, Measured } from './soundCheckTypes';

export interface ReadyCheckProps {
  measured: Measured;
  heard: HeardTexts;
  language: string;
  check: SoundCheckPlatform;
}

const TONE_LABEL: Record<ReadyLine['tone'], string> = {
  ok: 'Ready',
  warn: 'Check this',
  info: 'Not measured',
};

function Line({ line }: { line: ReadyLine }) {
  return (
    <li className={`ve-ready-line ve-ready-${line.tone}`} data-topic={line.topic}>
      <span className="ve-ready-tone">{TONE_LABEL[line.tone]}</span> {line.text}
    </li>
  );
}

/** The second step after a sound check: everything measured here that could go wrong in the interview. */
export function ReadyCheck({ measured, heard, language, check }: ReadyCheckProps) {
  const [sharing, setSharing] = useState<ScreenSharing | null>(null);
  useEffect(() => {
    let current = true;
    check
      .screenSharing()
      .then((found) => current && setSharing(found))
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [check]);

  const lines = readyLines(measured, heard, language);
  const screen = sharing && screenLine(sharing);
  return (
    <section className="ve-ready-check" aria-label="Ready check">
      <h3>Ready check</h3>
      <ul>
        {lines.map((line) => (
          <Line key={line.topic} line={line} />
        ))}
        {screen ? <Line line={screen} /> : <li className="ve-ready-line">Looking at your screen…</li>}
      </ul>
      {sharing?.picture && (
        <img
          className="ve-ready-screenshot"
          src={sharing.picture}
          alt="Your screen as a meeting app shares it"
        />
      )}
    </section>
  );
}
