import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';

import { useCurrentAuth } from '../service/AuthContext';
import { useSpeechModel } from '../service/speechModel';
import { platform } from '../shared/platform';
import { invokeShell } from '../shell/bridge';
import './dashboard.css';
import { isOpen, type Section } from './dashboardTypes';
import { DocumentsSection } from './DocumentsSection';
import { failureText } from './failureText';
import { HistorySection } from './HistorySection';
import type { Microphones } from './MicrophoneChoice';
import { NewInterviewSection } from './NewInterviewSection';
import { NoticeBar } from './NoticeBar';
import { sectionInfo } from './sections';
import { SettingsSection } from './SettingsSection';
import { SetupForm } from './SetupForm';
import { SideBar } from './SideBar';
import { GuideSlot, HelpSlot } from './slots';
import { EMPTY_SETUP, firstCvChoice, type InterviewSetup, startInterview } from './startInterview';
import { useDashboardLists } from './useDashboardLists';

/** Inside the desktop app: which microphones there are, and whether the call can be heard. */
function useAudioSetup(desktop: boolean) {
  const [microphones, setMicrophones] = useState<Microphones | null>(null);
  const [callAudioAvailable, setCallAudioAvailable] = useState(false);
  useEffect(() => {
    if (!desktop) return;
    let shown = true;
    invokeShell('audio_setup').then(
      (setup) => {
        if (!shown) return;
        setMicrophones({
          inputs: Array.isArray(setup?.inputs) ? setup.inputs : [],
          defaultInput: setup?.default_input ?? null,
        });
        setCallAudioAvailable(setup?.system_audio === true);
      },
      // Without the answer the sound check works as without the call's sound.
      () => {},
    );
    return () => {
      shown = false;
    };
  }, [desktop]);
  return { microphones, callAudioAvailable };
}

/** The signed-in user's home: set-up, history, documents, the guide and settings. */
export function DashboardScreen() {
  const { user, logout } = useCurrentAuth();
  const navigate = useNavigate();
  const desktop = platform().client === 'desktop';
  const [section, setSection] = useState<Section>('new');
  const [error, setError] = useState('');
  const [success, setSuccess] = useState('');
  const [expanded, setExpanded] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [busy, setBusy] = useState(false);
  const starting = useRef(false);
  const [setup, setSetup] = useState<InterviewSetup>(EMPTY_SETUP);
  // The CV the user picked; until they pick one, the main CV (or the first) is chosen.
  const [pickedCv, setPickedCv] = useState<string | null>(null);
  const { sessions, documents, cvs, reload } = useDashboardLists(setError);
  const { microphones, callAudioAvailable } = useAudioSetup(desktop);
  // A browser listens with its own speech recogniser: only the desktop app waits for the model.
  const speechModel = useSpeechModel(desktop);

  const cvId =
    pickedCv !== null && cvs.some((cv) => String(cv.id) === pickedCv) ? pickedCv : firstCvChoice(cvs);
  const change = useCallback((patch: Partial<InterviewSetup>) => {
    if (patch.cvId !== undefined) setPickedCv(patch.cvId);
    setSetup((now) => ({ ...now, ...patch }));
  }, []);

  async function start() {
    // The ref holds a second press off before the disabled button is drawn.
    if (starting.current) return;
    starting.current = true;
    setError('');
    setSuccess('');
    setBusy(true);
    try {
      navigate(`/session/${encodeURIComponent(await startInterview({ ...setup, cvId }))}`);
    } catch (failure) {
      setError(failureText(failure, 'The interview could not be started.'));
    } finally {
      starting.current = false;
      setBusy(false);
    }
  }

  const rejoin = useCallback((id: string) => navigate(`/session/${encodeURIComponent(id)}`), [navigate]);
  const toggle = useCallback((id: string) => setExpanded((now) => (now === id ? null : id)), []);
  const list = { expanded, onToggle: toggle, onRejoin: rejoin };
  const info = sectionInfo(section);
  const firstOpen = sessions.find(isOpen);

  return (
    <div className="ve-dash">
      <SideBar
        section={section}
        onSection={setSection}
        badges={{ history: sessions.length, docs: documents.length }}
        email={user?.email ?? ''}
        onSignOut={logout}
      />
      <main className="ve-dash-main">
        <div className="ve-dash-content">
          <header className="ve-dash-head">
            <div>
              <h1>{info.title}</h1>
              <p className="ve-dash-muted">{info.subtitle}</p>
            </div>
            <div className="ve-dash-head-actions">
              {section === 'new' && firstOpen && (
                <button type="button" className="ve-button" onClick={() => rejoin(String(firstOpen.id))}>
                  <span className="ve-dash-live">Open</span> Rejoin {firstOpen.title}
                </button>
              )}
              {info.chapter && <HelpSlot chapter={info.chapter} onOpenGuide={() => setSection('guide')} />}
            </div>
          </header>
          <NoticeBar kind="error" text={error} onClose={() => setError('')} />
          <NoticeBar kind="success" text={success} onClose={() => setSuccess('')} />

          {section === 'new' && (
            <NewInterviewSection
              sessions={sessions}
              language={setup.language}
              callAudioAvailable={callAudioAvailable}
              onGuide={() => setSection('guide')}
              onHistory={() => setSection('history')}
              form={
                <SetupForm
                  setup={{ ...setup, cvId }}
                  change={change}
                  cvs={cvs}
                  busy={busy}
                  onStart={() => void start()}
                  desktop={desktop}
                  microphones={microphones}
                  speechModel={speechModel}
                  showError={setError}
                />
              }
              {...list}
            />
          )}
          {section === 'history' && (
            <HistorySection
              sessions={sessions}
              search={search}
              onSearch={setSearch}
              onNew={() => setSection('new')}
              {...list}
            />
          )}
          {section === 'docs' && (
            <DocumentsSection
              documents={documents}
              reload={reload}
              showError={setError}
              showSuccess={setSuccess}
            />
          )}
          {section === 'guide' && <GuideSlot onSection={setSection} />}
          {section === 'settings' && <SettingsSection onGuide={() => setSection('guide')} />}
        </div>
      </main>
    </div>
  );
}
