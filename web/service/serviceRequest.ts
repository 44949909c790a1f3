import { API_ORIGIN } from '../config';
import { adaptServicePath } from './adaptServicePath';
import { refreshTokens } from './accountCalls';
import { errorMessageFrom, readJsonOrEmpty } from './responseBody';
import { ServiceError } from './ServiceError';
import { tokenStore } from './tokenStore';

export interface ServiceRequestOptions {
  method?: string;
  body?: unknown;
  form?: FormData;
  /** Whether a 401 may refresh the tokens and repeat the call once. */
  retry?: boolean;
}

function failureStatus(error: unknown): number {
  const status = (error as { status?: unknown } | null)?.status;
  return typeof status === 'number' ? status : 500;
}

function failureMessage(error: unknown): string {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message ? message : 'Request failed.';
}

/**
 * The one way screens reach the assistant service. Network failures pass through unchanged so
 * screens can tell a lost connection from a refusal.
 */
export async function serviceRequest<T = unknown>(
  path: string,
  options: ServiceRequestOptions = {},
): Promise<T> {
  const { method = 'GET', body, form, retry = true } = options;

  const access = tokenStore.get()?.access;
  if (!access) throw new ServiceError(401, 'Please sign in.');

  let mapping;
  try {
    mapping = adaptServicePath({ path, method, body, form });
  } catch (refusal) {
    throw new ServiceError(
      (refusal as { status?: number }).status ?? 400,
      (refusal as { message?: string }).message || 'Request failed.',
    );
  }

  const headers: Record<string, string> = { Authorization: `Bearer ${access}` };
  let payload: BodyInit | undefined;
  if (mapping.form) {
    payload = mapping.form;
  } else if (mapping.body !== undefined) {
    headers['Content-Type'] = 'application/json';
    payload = JSON.stringify(mapping.body);
  }

  const response = await fetch(`${API_ORIGIN}${mapping.path}`, {
    method: mapping.method,
    headers,
    body: payload,
  });

  const swapped = tokenStore.get()?.access;
  if (response.status === 401 && retry && ((swapped && swapped !== access) || (await refreshTokens()))) {
    // Either another call or window swapped the token while this one was under way, or the
    // refresh just did: the repeat reads the store afresh.
    return serviceRequest<T>(path, { method, body, form, retry: false });
  }

  const answer = await readJsonOrEmpty(response);
  if (!response.ok) {
    throw new ServiceError(response.status, errorMessageFrom(answer, 'Request failed.'), answer);
  }
  if (!mapping.transform) return answer as T;
  try {
    return mapping.transform(answer) as T;
  } catch (error) {
    throw new ServiceError(failureStatus(error), failureMessage(error), answer);
  }
}
