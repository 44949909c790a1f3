import { serviceRequest } from '../service/serviceRequest';
import { platform } from '../shared/platform';

export interface InterviewSetup {
  company: string;
  role: string;
  jobDescription: string;
  mode: 'non-coding' | 'coding';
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

/** Creates the session on the service and answers with its id. */
export async function startInterview(setup: InterviewSetup): Promise<string> {
  const reply = await serviceRequest<{ session?: { id?: string | number } }>('/api/sessions', {
    method: 'POST',
    body: {
      title: sessionTitle(setup),
      mode: setup.mode,
      language: 'en',
      client: platform().client,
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
