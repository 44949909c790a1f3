/** The query parameter of the address a phone opens from the console's QR code. */
export const PAIRING_PARAM = 'pair';

const PHONE_VIEW = /^\/session\/([^/]+)\/mobile$/;

/** The address of the phone view of a session with a pairing code, at the service's `origin`. */
export function pairingAddress(origin: string, sessionId: string, code: string): string {
  return `${origin}/session/${encodeURIComponent(sessionId)}/mobile?${PAIRING_PARAM}=${encodeURIComponent(code)}`;
}

/** The session and code of a phone view's address that carries a pairing code, else null. */
export function pairingInAddress(
  pathname: string,
  query: URLSearchParams,
): { sessionId: string; code: string } | null {
  const view = PHONE_VIEW.exec(pathname);
  const code = query.get(PAIRING_PARAM);
  if (!view || !code) return null;
  return { sessionId: decodeURIComponent(view[1]), code };
}
