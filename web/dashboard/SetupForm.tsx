import { type FormEvent } from 'react';

import { SITE_ORIGIN } from '../config';
import type { SpeechModel } from '../service/speechModel';
import { CaptureHiddenSwitch } from '../shared/CaptureHiddenSwitch';
import { INTERVIEW_LANGUAGES } from '../shared/languages';
import { OutsideLink } from '../shared/OutsideLink';
import { SpeechModelNote } from '../shared/speechModel/SpeechModelNote';
import { languageNotice } from '../shared/speechModel/speechModelTexts';
import type { CvRecord } from './dashboardTypes';
import { MicrophoneChoice, type Microphones } from './MicrophoneChoice';
import { type InterviewSetup, sessionTitle } from './startInterview';

export const CV_PAGE = `${SITE_ORIGIN}/velmo/cvs`;
const SITE_HOST = (() => {
  try {
    return new URL(SITE_ORIGIN).host;
  } catch {
    return SITE_ORIGIN;
  }
})();

export function cvLabel(cv: CvRecord): string {
  const score = typeof cv.ats_score === 'number' ? ` · ATS ${cv.ats_score}` : '';
  return `${cv.title}${cv.is_primary ? ' (main)' : ''}${score}`;
}

interface SetupFormProps {
  setup: InterviewSetup;
  change: (patch: Partial<InterviewSetup>) => void;
  cvs: CvRecord[];
  busy: boolean;
  onStart: () => void;
  /** Inside the desktop app: the capture-hidden switch and the microphone choice. */
  desktop: boolean;
  microphones: Microphones | null;
  /** The service's speech model, where it writes down what is heard (the desktop app); else null. */
  speechModel: SpeechModel | null;
  showError: (text: string) => void;
}

const MODEL_MEANWHILE =
  'You can start the interview now: typed questions are answered at once, and what Velmo hears is written down once the model is there.';

const Optional = () => <span className="ve-dash-optional">Optional</span>;

/** The set-up of a new interview: the job, how Velmo answers, and the start. */
export function SetupForm({
  setup,
  change,
  cvs,
  busy,
  onStart,
  desktop,
  microphones,
  speechModel,
  showError,
}: SetupFormProps) {
  const languageWarning = languageNotice(setup.language, speechModel);
  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    onStart();
  };
  const titleHint = sessionTitle({ title: '', role: setup.role, company: setup.company });
  return (
    <form className="ve-card ve-dash-form" onSubmit={onSubmit} aria-label="New interview">
      <fieldset className="ve-dash-group">
        <legend>The job</legend>
        <div className="ve-dash-pair">
          <div className="ve-dash-field">
            <label htmlFor="ni-company">Company</label>
            <input
              id="ni-company"
              maxLength={200}
              placeholder="e.g. Siemens"
              value={setup.company}
              onChange={(e) => change({ company: e.target.value })}
            />
          </div>
          <div className="ve-dash-field">
            <label htmlFor="ni-role">Role</label>
            <input
              id="ni-role"
              maxLength={200}
              placeholder="e.g. Senior Program Manager"
              value={setup.role}
              onChange={(e) => change({ role: e.target.value })}
            />
          </div>
        </div>
        <div className="ve-dash-field">
          <label htmlFor="ni-job">
            Job description <Optional />
          </label>
          <textarea
            id="ni-job"
            rows={4}
            maxLength={20000}
            placeholder="Paste the job ad. Velmo tailors every answer to it."
            value={setup.jobDescription}
            onChange={(e) => change({ jobDescription: e.target.value })}
          />
        </div>
      </fieldset>

      <fieldset className="ve-dash-group">
        <legend>How Velmo answers</legend>
        <div className="ve-dash-pair">
          <div className="ve-dash-field">
            <label htmlFor="ni-cv">CV</label>
            <select id="ni-cv" value={setup.cvId} onChange={(e) => change({ cvId: e.target.value })}>
              {cvs.length === 0 && <option value="">No CV yet: add one on {SITE_HOST}</option>}
              {cvs.map((cv) => (
                <option key={cv.id} value={String(cv.id)}>
                  {cvLabel(cv)}
                </option>
              ))}
            </select>
            <OutsideLink href={CV_PAGE} className="ve-dash-link">
              Manage CVs
            </OutsideLink>
          </div>
          <div className="ve-dash-field">
            <label htmlFor="ni-mode">Interview type</label>
            <select
              id="ni-mode"
              value={setup.mode}
              onChange={(e) => change({ mode: e.target.value as InterviewSetup['mode'] })}
            >
              <option value="non-coding">Behavioural and general</option>
              <option value="coding">Coding and technical</option>
            </select>
          </div>
        </div>
        <div className="ve-dash-pair">
          <div className="ve-dash-field">
            <label htmlFor="ni-language">Language</label>
            <select
              id="ni-language"
              value={setup.language}
              aria-describedby={languageWarning ? 'ni-language-note' : undefined}
              onChange={(e) => change({ language: e.target.value })}
            >
              {INTERVIEW_LANGUAGES.map(({ code, name }) => (
                <option key={code} value={code}>
                  {name}
                </option>
              ))}
            </select>
            {languageWarning && (
              <p id="ni-language-note" className="ve-language-note">
                {languageWarning}
              </p>
            )}
          </div>
          <div className="ve-dash-field">
            <label htmlFor="ni-title">
              Session name <Optional />
            </label>
            <input
              id="ni-title"
              placeholder={titleHint === 'Interview' ? 'Shown in your history' : titleHint}
              value={setup.title}
              onChange={(e) => change({ title: e.target.value })}
            />
          </div>
        </div>
        <div className="ve-dash-field">
          <label htmlFor="ni-instructions">
            Instructions for Velmo <Optional />
          </label>
          <textarea
            id="ni-instructions"
            rows={2}
            maxLength={4000}
            className="ve-dash-instructions"
            placeholder="e.g. Keep answers under a minute. Mention my SAFe certification."
            value={setup.instructions}
            onChange={(e) => change({ instructions: e.target.value })}
          />
        </div>
        {desktop && <MicrophoneChoice microphones={microphones} />}
        <div className={desktop ? 've-dash-pair' : undefined}>
          <label className="ve-dash-switch">
            <input
              type="checkbox"
              role="switch"
              checked={setup.autoAnswer}
              onChange={(e) => change({ autoAnswer: e.target.checked })}
            />
            <span>
              <strong>Auto-Answer</strong>
              <small>Answer each question as it is asked</small>
            </span>
          </label>
          {desktop && (
            <CaptureHiddenSwitch
              className="ve-dash-switch"
              hint="Velmo stays out of shares and recordings"
              onError={showError}
            />
          )}
        </div>
      </fieldset>

      <div className="ve-dash-start">
        <SpeechModelNote model={speechModel} meanwhile={MODEL_MEANWHILE} className="ve-dash-model" />
        <button type="submit" className="ve-button ve-button-large" disabled={busy}>
          {busy ? 'Starting…' : 'Start interview'}
        </button>
      </div>
    </form>
  );
}
