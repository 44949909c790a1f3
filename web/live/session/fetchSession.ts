import { serviceRequest } from '../../service/serviceRequest';
import type { SessionReply } from './sessionRecords';
import { readSessionReply } from './sessionReply';

export const sessionPath = (id: string) => `/api/sessions/${encodeURIComponent(id)}`;

/** One fetch of the session with its lines and answers, as the console and the panel poll it. */
export async function fetchSession(id: string): Promise<SessionReply> {
  return readSessionReply(await serviceRequest<unknown>(sessionPath(id)));
}
