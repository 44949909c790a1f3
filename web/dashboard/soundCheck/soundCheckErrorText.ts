/** The sentence the card shows for a failure of the check or of one of its recordings. */
export function soundCheckErrorText(failure: unknown): string {
  const message = (failure as { message?: unknown } | null)?.message;
  const text = typeof message === 'string' ? message : failure == null ? '' : String(failure);
  const lower = text.toLowerCase();
  if (/network|fetch|load failed/.test(lower)) return 'No internet connection. Check it and try again.';
  if (lower.includes('too large') || lower.includes('413')) return 'The recording was too long. Try again.';
  return text.trim() ? text : 'Something went wrong. Try again.';
}
