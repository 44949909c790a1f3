import { Check, Copy } from 'lucide-react';

import { useCopied } from './useCopied';

/** A small button that copies `text`; reads "Copied" for a moment after it worked. */
export function CopyButton({ text, className = '' }: { text: string; className?: string }) {
  const [copied, copy] = useCopied();
  return (
    <button
      type="button"
      className={`ve-copy-button ${className}`.trim()}
      title="Copy the answer"
      onClick={() => void copy(text)}
    >
      {copied ? <Check size={14} aria-hidden /> : <Copy size={14} aria-hidden />}
      {copied ? 'Copied' : 'Copy'}
    </button>
  );
}
