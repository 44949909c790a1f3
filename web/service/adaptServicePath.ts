import { ServiceError } from './ServiceError';
import { withSessionFields } from './sessionFields';

/** Where the interview operations live on the assistant service. */
export const SERVICE_PREFIX = '/api/v1/velmo';

export type Transform = (body: unknown) => unknown;

export interface ServiceMapping {
  path: string;
  method: string;
  body?: unknown;
  form?: FormData;
  transform?: Transform;
}

export interface ServiceCall {
  path: string;
  method?: string;
  body?: unknown;
  form?: FormData;
}

type Row = {
  method: string;
  pattern: RegExp;
  build: (ids: string[], call: ServiceCall) => ServiceMapping;
};

type Fields = Record<string, unknown>;

function asRecord(value: unknown): Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Fields) : {};
}

function withSession(body: unknown): Fields {
  const record = asRecord(body);
  return { ...record, session: withSessionFields(record.session as Fields | undefined) };
}

const sessionsUnder = `${SERVICE_PREFIX}/console/sessions`;
const documentsUnder = `${SERVICE_PREFIX}/console/documents`;

/** Copies one form entry into `target` under `part`, keeping its file name or giving it one. */
function copyFilePart(source: FormData, key: string, target: FormData, part: string, fallbackName: string) {
  const value = source.get(key);
  if (value === null) return false;
  if (typeof value === 'string') {
    target.append(part, value);
  } else {
    // A Blob put into a form without a name comes out as a File called "blob": that is no name.
    const own = 'name' in value && typeof value.name === 'string' ? value.name : '';
    const name = own && own !== 'blob' ? own : fallbackName;
    target.append(part, value, name);
  }
  return true;
}

function refuse(status: number, message: string): never {
  throw new ServiceError(status, message);
}

const OPTIONAL_SESSION_FIELDS = [
  'cv_id',
  'company',
  'role',
  'job_description',
  'instructions',
  'auto_answer',
];

function newSessionBody(body: unknown): Fields {
  const given = asRecord(body);
  const sent: Fields = {
    title: given.title,
    mode: given.mode,
    language: given.language,
    client: given.client,
  };
  for (const field of OPTIONAL_SESSION_FIELDS) {
    const value = given[field];
    if (value !== undefined && value !== null && value !== '') sent[field] = value;
  }
  return sent;
}

const ROWS: Row[] = [
  {
    method: 'GET',
    pattern: /^\/api\/auth\/me$/,
    build: () => ({ method: 'GET', path: `${SERVICE_PREFIX}/auth/me` }),
  },
  {
    method: 'GET',
    pattern: /^\/api\/sessions$/,
    build: () => ({
      method: 'GET',
      path: `${sessionsUnder}?limit=50`,
      transform: (body) => {
        const list = asRecord(body).sessions;
        return { sessions: Array.isArray(list) ? list.map((s) => withSessionFields(s as Fields)) : [] };
      },
    }),
  },
  {
    method: 'POST',
    pattern: /^\/api\/sessions$/,
    build: (_, call) => ({
      method: 'POST',
      path: sessionsUnder,
      body: newSessionBody(call.body),
      transform: (body) => {
        const result = withSession(body);
        return { ...result, max_minutes: asRecord(result.session).max_minutes };
      },
    }),
  },
  {
    method: 'GET',
    pattern: /^\/api\/sessions\/([^/]+)$/,
    build: ([id]) => ({ method: 'GET', path: `${sessionsUnder}/${id}`, transform: withSession }),
  },
  {
    method: 'PATCH',
    pattern: /^\/api\/sessions\/([^/]+)$/,
    build: ([id], call) => ({
      method: 'PATCH',
      path: `${sessionsUnder}/${id}`,
      body: call.body,
      transform: withSession,
    }),
  },
  {
    method: 'POST',
    pattern: /^\/api\/sessions\/([^/]+)\/transcript$/,
    build: ([id], call) => ({
      method: 'POST',
      path: `${sessionsUnder}/${id}/transcript`,
      body: call.body,
      transform: (body) => {
        const record = asRecord(body);
        return { success: !record.error, ...record };
      },
    }),
  },
  {
    method: 'POST',
    pattern: /^\/api\/sessions\/([^/]+)\/answer$/,
    build: ([id], call) => ({ method: 'POST', path: `${sessionsUnder}/${id}/answer`, body: call.body }),
  },
  {
    method: 'POST',
    pattern: /^\/api\/sessions\/([^/]+)\/extend$/,
    build: ([id], call) => ({
      method: 'POST',
      path: `${sessionsUnder}/${id}/extend`,
      body: call.body ?? {},
      transform: withSession,
    }),
  },
  {
    method: 'POST',
    pattern: /^\/api\/sessions\/([^/]+)\/screenshot$/,
    build: ([id], call) => {
      const form = new FormData();
      if (!call.form || !copyFilePart(call.form, 'image', form, 'image', 'screenshot.png')) {
        refuse(400, 'No screenshot to send.');
      }
      // Whether the picture was taken with Velmo's own windows off the screen.
      if (call.form?.get('left_out_velmo') === 'true') form.append('left_out_velmo', 'true');
      return { method: 'POST', path: `${sessionsUnder}/${id}/screenshot`, form };
    },
  },
  {
    method: 'POST',
    pattern: /^\/api\/sessions\/([^/]+)\/close$/,
    build: ([id]) => ({
      method: 'POST',
      path: `${sessionsUnder}/${id}/close`,
      transform: (body) => {
        const session = asRecord(body).session as Fields | undefined;
        return {
          message: 'Session finalized.',
          summary: asRecord(session).summary,
          session: withSessionFields(session),
        };
      },
    }),
  },
  {
    method: 'POST',
    pattern: /^\/api\/sessions\/([^/]+)\/pairing$/,
    build: ([id]) => ({ method: 'POST', path: `${sessionsUnder}/${id}/pairing`, body: {} }),
  },
  {
    method: 'GET',
    pattern: /^\/api\/speech-model$/,
    build: () => ({ method: 'GET', path: `${SERVICE_PREFIX}/speech-model` }),
  },
  {
    method: 'GET',
    pattern: /^\/api\/network$/,
    build: () => ({ method: 'GET', path: `${SERVICE_PREFIX}/network` }),
  },
  {
    method: 'POST',
    pattern: /^\/api\/network$/,
    build: (_, call) => ({ method: 'POST', path: `${SERVICE_PREFIX}/network`, body: call.body }),
  },
  {
    method: 'POST',
    pattern: /^\/api\/transcribe$/,
    build: (_, call) => {
      const sessionId = call.form?.get('sessionId');
      const form = new FormData();
      if (
        !call.form ||
        typeof sessionId !== 'string' ||
        !sessionId ||
        !copyFilePart(call.form, 'audio', form, 'audio', 'clip.webm')
      ) {
        refuse(400, 'No audio to transcribe.');
      }
      if (call.form.get('voice') !== null) copyFilePart(call.form, 'voice', form, 'voice', 'voice.wav');
      // The id comes from a form, not from our own route: keep it to one path segment.
      return {
        method: 'POST',
        path: `${sessionsUnder}/${encodeURIComponent(sessionId)}/transcribe`,
        form,
      };
    },
  },
  {
    method: 'POST',
    pattern: /^\/api\/sound-test$/,
    build: (_, call) => {
      const form = new FormData();
      if (!call.form || !copyFilePart(call.form, 'audio', form, 'audio', 'test.wav')) {
        refuse(400, 'No audio to test.');
      }
      const language = call.form.get('language');
      form.append('language', typeof language === 'string' && language ? language : 'en');
      return { method: 'POST', path: `${SERVICE_PREFIX}/console/sound-test`, form };
    },
  },
  {
    method: 'GET',
    pattern: /^\/api\/cvs$/,
    build: () => ({
      method: 'GET',
      path: '/api/v1/cvs?page=1&page_size=50',
      transform: (body) => {
        const items = asRecord(body).items;
        return {
          cvs: (Array.isArray(items) ? items : []).map((item) => {
            const cv = asRecord(item);
            return {
              id: cv.id,
              title: cv.title,
              is_primary: Boolean(cv.is_primary),
              ats_score: cv.ats_score,
            };
          }),
        };
      },
    }),
  },
  {
    method: 'GET',
    pattern: /^\/api\/documents$/,
    build: () => ({ method: 'GET', path: documentsUnder }),
  },
  {
    method: 'POST',
    pattern: /^\/api\/documents\/upload$/,
    build: (_, call) => {
      const form = new FormData();
      if (!call.form || !copyFilePart(call.form, 'file', form, 'file', 'document.txt')) {
        refuse(400, 'No file uploaded.');
      }
      return {
        method: 'POST',
        path: documentsUnder,
        form,
        transform: (body) => ({ message: 'File processed and saved successfully.', doc: body }),
      };
    },
  },
  {
    method: 'DELETE',
    pattern: /^\/api\/documents\/([^/]+)$/,
    build: ([id]) => ({
      method: 'DELETE',
      path: `${documentsUnder}/${id}`,
      transform: () => ({ message: 'Document deleted successfully.' }),
    }),
  },
  {
    method: 'POST',
    pattern: /^\/api\/bug-report$/,
    build: (_, call) => {
      const description = call.form?.get('description');
      if (!call.form || typeof description !== 'string' || !description) {
        refuse(400, 'Describe the problem first.');
      }
      return { method: 'POST', path: `${SERVICE_PREFIX}/bug-report`, form: call.form };
    },
  },
];

/**
 * Turns a front-end call into the service's own path, method and payload. Refusals are raised as
 * `ServiceError`s before anything is sent.
 */
export function adaptServicePath(call: ServiceCall): ServiceMapping {
  const method = (call.method ?? 'GET').toUpperCase();
  const path = call.path.split('?')[0];
  for (const row of ROWS) {
    if (row.method !== method) continue;
    const match = row.pattern.exec(path);
    if (match) return row.build(match.slice(1), call);
  }
  throw new ServiceError(404, 'This feature is not available.');
}
