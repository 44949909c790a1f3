import { ServiceError } from '../service/ServiceError';

/** A fetch that never got an answer fails with a TypeError whose text explains nothing. */
export const CONNECTION_LOST =
  'Velmo could not reach its service. Check that it is running and your connection, then try again.';

const NO_SENTENCE = 'Request failed.';

/** The sentence to show for a failed call: the service's own, else `fallback`. */
export function failureText(failure: unknown, fallback: string): string {
  // "Request failed." is what the client says when the service gave no sentence of its own.
  if (failure instanceof ServiceError)
    return failure.message && failure.message !== NO_SENTENCE ? failure.message : fallback;
  if (failure instanceof TypeError) return CONNECTION_LOST;
  const message = (failure as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message ? message : fallback;
}
