import { useCallback, useState } from 'react';
import { useParams } from 'react-router-dom';

import { useSpeechModel } from '../../service/speechModel';
import { languageNotice } from '../../shared/speechModel/speechModelTexts';

import { formatClock } from './formatClock';
import { useAnswerToPanel } from './hooks/useAnswerToPanel';
import { useEndAndExtend } from './hooks/useEndAndExtend';
import { useHiddenFromShare } from './hooks/useHiddenFromShare';
import { useListening } from './hooks/useListening';
import { useMeetings } from './hooks/useMeetings';
import { usePanel } from './hooks/usePanel';
import { useQuestions } from './hooks/useQuestions';
import { useSessionState } from './hooks/useSessionState';
import { PairPhoneDialog } from './pairing/PairPhoneDialog';
import { livePlatform } from './platform/livePlatform';
import { AnswersSection } from './screen/AnswersSection';
import { Banners } from './screen/Banners';
import { type ConsoleTab, ConsoleTabs } from './screen/ConsoleTabs';
import { ControlStrip } from './screen/ControlStrip';
import { ConversationSection } from './screen/ConversationSection';
import { autoAnswerOn, extensionOffered, status } from './screen/display';
import { TopBar } from './screen/TopBar';
import { useWindowLayout } from './screen/useWindowLayout';
import './live.css';

/** The live interview at "/session/:id". */
export function LiveSessionConsole() {
  const { id = '' } = useParams();
  const [platform] = useState(livePlatform);
  const [notice, setNotice] = useState('');
  const [activeTab, setActiveTab] = useState<ConsoleTab>('answers');
  const [pairingPhone, setPairingPhone] = useState(false);
  const closePairing = useCallback(() => setPairingPhone(false), []);
  const { view, dispatch, loadError, reachedAt, toggleAutoAnswer } = useSessionState(id, setNotice);
  const { session, lines, answers, ended, elapsed } = view;
  const listening = useListening({
    id,
    platform,
    language: session?.language || 'en',
    ended,
    reachedAt,
    dispatch,
    setNotice,
  });
  // In a narrow window the answer would land on the other tab, out of sight.
  const showAnswers = useCallback(() => setActiveTab('answers'), []);
  const questions = useQuestions({
    id,
    platform,
    dispatch,
    setNotice,
    postTranscriptLine: listening.postTranscriptLine,
    onAsked: showAnswers,
  });
  const panel = usePanel(id, platform, setNotice);
  useAnswerToPanel(id, platform, answers[0]);
  const meetings = useMeetings(platform);
  const hidden = useHiddenFromShare(setNotice);
  const end = useEndAndExtend({
    id,
    dispatch,
    setNotice,
    stopListening: listening.stopListening,
    lastWordsWithin: listening.lastWordsWithin,
    discardWaiting: listening.discardWaiting,
    closePanel: panel.closePanel,
  });
  const layout = useWindowLayout();
  const narrow = layout !== 'wide';
  // A browser listens with its own speech recogniser; the desktop app's recordings need the model.
  const speechModel = useSpeechModel(platform.desktop);
  const waitingFor = listening.waiting.model && (speechModel ?? listening.waiting.model);

  if (!session) {
    return <div className="ve-live-opening">{loadError || 'Opening your interview…'}</div>;
  }

  return (
    <main className={`ve-live ve-live-${layout}`}>
      <TopBar
        session={session}
        status={status(ended, listening.listening, platform.desktop, listening.hearingCall)}
        elapsed={narrow ? null : elapsed}
        extension={
          extensionOffered(session, elapsed)
            ? { busy: end.extending, onExtend: () => void end.extend() }
            : null
        }
        listen={{
          listening: listening.listening,
          disabled: ended && !listening.listening,
          onToggle: listening.toggleListening,
        }}
        end={{
          confirming: end.confirmingEnd,
          ending: end.ending,
          onArm: end.armEnd,
          onKeepGoing: end.keepGoing,
          onConfirm: () => void end.confirmEnd(),
        }}
      />
      <ControlStrip
        autoAnswer={{ on: autoAnswerOn(session), disabled: ended, onChange: toggleAutoAnswer }}
        hiddenFromShare={
          platform.desktop ? { on: hidden.hiddenFromShare, onChange: hidden.toggleHiddenFromShare } : null
        }
        microphoneRole={
          platform.desktop
            ? null
            : { role: listening.microphoneRole, onChoose: listening.chooseMicrophoneRole }
        }
        inlineClock={narrow ? formatClock(elapsed) : null}
        meters={
          platform.desktop && listening.listening
            ? {
                call: listening.hearingCall ? listening.levels.system : null,
                mic: listening.levels.mic,
              }
            : null
        }
        screenshot={{
          busy: questions.screenshotBusy,
          disabled: ended || questions.screenshotBusy,
          onTake: () => void questions.takeScreenshotQuestion(),
        }}
        panel={platform.desktop ? { open: panel.panelOpen, onToggle: () => void panel.togglePanel() } : null}
      />
      <Banners
        meetings={listening.listening || ended ? [] : meetings}
        notice={notice}
        waiting={listening.waiting.count}
        waitingFor={waitingFor}
        waitingBusy={listening.waiting.busy}
        speechModel={speechModel}
        onCloseNotice={() => setNotice('')}
      />
      {narrow && (
        <ConsoleTabs
          active={activeTab}
          answers={answers.length}
          lines={lines.length}
          onChoose={setActiveTab}
        />
      )}
      <div className="ve-live-workspace">
        <ConversationSection
          lines={lines}
          answers={answers}
          ended={ended}
          answeringLine={questions.answeringLine}
          requestAnswer={questions.requestAnswer}
          typedQuestion={questions.typedQuestion}
          onTypedQuestion={questions.setTypedQuestion}
          onSubmitQuestion={questions.submitTypedQuestion}
          languageNote={languageNotice(session.language || 'en', speechModel)}
          hidden={narrow && activeTab !== 'conversation'}
        />
        <AnswersSection
          answers={answers}
          autoAnswerOn={autoAnswerOn(session)}
          hidden={narrow && activeTab !== 'answers'}
          onPairPhone={() => setPairingPhone(true)}
        />
      </div>
      {pairingPhone && <PairPhoneDialog sessionId={id} onClose={closePairing} />}
    </main>
  );
}
