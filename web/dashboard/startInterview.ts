import { serviceRequest } from '../service/serviceRequest';
import { platform } from '../shared/platform';

export interface InterviewSetup {
  company: string;
  role: string;
  jobDescription: string;
  mode: 'non-coding' | 'coding';
  language: string;
  /** The chosen CV; empty when the user has none. */
  cvId: string;
  title: string;
  instructions: string;
  autoAnswer: boolean;
}

/** The session's name: as typed, else role and company (role first), else "Interview". */
export function sessionTitle(setup: Pick<InterviewSetup, 'title' | 'role' | 'company'>): string {
  const typed = setup.title.trim();
  if (typed) return typed;
  const parts = [setup.role.trim(), setup.company.trim()].filter(Boolean);
  return parts.length ? parts.join(' · ') : 'Interview';
}

export const EMPTY_SETUP: InterviewSetup = {
  company: '',
  role: '',
  jobDescription: '',
  mode: 'non-coding',
  language: 'en',
  cvId: '',
  title: '',
  instructions: '',
  autoAnswer: true,
};

/** The CV a new interview starts with: the main one, else the first. */
export function firstCvChoice(cvs: readonly { id: string | number; is_primary: boolean }[]): string {
  const cv = cvs.find((one) => one.is_primary) ?? cvs[0];
  return cv ? String(cv.id) : '';
}

/** Creates the session on the service and answers with its id. */
export async function startInterview(setup: InterviewSetup): Promise<string> {
  const reply = await serviceRequest<{ session?: { id?: string | number } }>('/api/sessions', {
    method: 'POST',
    body: {
      title: sessionTitle(setup),
      mode: setup.mode,
      language: setup.language,
      client: platform().client,
      cv_id: setup.cvId || undefined,
      company: setup.company.trim(),
      role: setup.role.trim(),
      job_description: setup.jobDescription.trim(),
      instructions: setup.instructions.trim(),
      auto_answer: setup.autoAnswer,
    },
  });
  const id = reply.session?.id;
  if (id === undefined || id === null || String(id) === '') {
    throw new Error('The interview could not be started.');
  }
  return String(id);
}
