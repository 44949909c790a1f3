/** The body as JSON; an empty object when it is empty or not JSON. */
export async function readJsonOrEmpty(response: Response): Promise<unknown> {
  let text: string;
  try {
    text = await response.text();
  } catch {
    return {};
  }
  if (!text.trim()) return {};
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return {};
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Picks the sentence of a failed answer: `detail` (text, object or validation list), then `error`. */
export function errorMessageFrom(body: unknown, fallback: string): string {
  if (!isRecord(body)) return fallback;
  const { detail, error } = body;
  if (typeof detail === 'string') return detail;
  if (isRecord(detail) && typeof detail.message === 'string' && detail.message) return detail.message;
  if (Array.isArray(detail)) {
    const texts = detail
      .map((item: unknown) => (isRecord(item) && typeof item.msg === 'string' ? item.msg : ''))
      .filter((text) => text !== '');
    if (texts.length > 0) return texts.join(' ');
  }
  if (typeof error === 'string' && error) return error;
  return fallback;
}
