import { type FormEvent, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { type InterviewSetup, sessionTitle, startInterview } from './startInterview';

const empty: InterviewSetup = {
  company: '',
  role: '',
  jobDescription: '',
  mode: 'non-coding',
  title: '',
  instructions: '',
  autoAnswer: true,
};

/** Sets up and starts an interview session, then opens its live console. */
export function StartInterviewForm() {
  const navigate = useNavigate();
  const [setup, setSetup] = useState<InterviewSetup>(empty);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const change = (patch: Partial<InterviewSetup>) => setSetup((now) => ({ ...now, ...patch }));

  async function onSubmit(event: FormEvent) {
    event.preventDefault();
    setError('');
    setBusy(true);
    try {
      navigate(`/session/${await startInterview(setup)}`);
    } catch (failure) {
      const message = (failure as { message?: unknown } | null)?.message;
      setError(typeof message === 'string' && message ? message : 'The interview could not be started.');
    } finally {
      setBusy(false);
    }
  }

  const titleHint = sessionTitle({ title: '', role: setup.role, company: setup.company });
  return (
    <section className="ve-card ve-settings-card" aria-labelledby="ve-new-interview">
      <h2 id="ve-new-interview">New interview</h2>
      <form className="ve-signin-form ve-start-form" onSubmit={onSubmit}>
        <label htmlFor="ni-company">Company</label>
        <input
          id="ni-company"
          maxLength={200}
          placeholder="e.g. Siemens"
          value={setup.company}
          onChange={(e) => change({ company: e.target.value })}
        />
        <label htmlFor="ni-role">Role</label>
        <input
          id="ni-role"
          maxLength={200}
          placeholder="e.g. Senior Program Manager"
          value={setup.role}
          onChange={(e) => change({ role: e.target.value })}
        />
        <label htmlFor="ni-job">Job description (optional)</label>
        <textarea
          id="ni-job"
          rows={4}
          maxLength={20000}
          placeholder="Paste the job ad. Velmo tailors every answer to it."
          value={setup.jobDescription}
          onChange={(e) => change({ jobDescription: e.target.value })}
        />
        <label htmlFor="ni-mode">Interview type</label>
        <select
          id="ni-mode"
          value={setup.mode}
          onChange={(e) => change({ mode: e.target.value as InterviewSetup['mode'] })}
        >
          <option value="non-coding">Behavioural and general</option>
          <option value="coding">Coding and technical</option>
        </select>
        <label htmlFor="ni-title">Session name (optional)</label>
        <input
          id="ni-title"
          placeholder={titleHint === 'Interview' ? 'Shown in your history' : titleHint}
          value={setup.title}
          onChange={(e) => change({ title: e.target.value })}
        />
        <label htmlFor="ni-instructions">Instructions for Velmo (optional)</label>
        <textarea
          id="ni-instructions"
          rows={2}
          maxLength={4000}
          placeholder="e.g. Keep answers under a minute. Mention my SAFe certification."
          value={setup.instructions}
          onChange={(e) => change({ instructions: e.target.value })}
        />
        <label className="ve-start-switch">
          <input
            type="checkbox"
            role="switch"
            checked={setup.autoAnswer}
            onChange={(e) => change({ autoAnswer: e.target.checked })}
          />
          Auto-Answer: answer each question as it is asked
        </label>
        {error && (
          <div role="alert" className="ve-alert">
            {error}
          </div>
        )}
        <button type="submit" className="ve-button ve-button-large" disabled={busy}>
          {busy ? 'Starting…' : 'Start interview'}
        </button>
      </form>
    </section>
  );
}
