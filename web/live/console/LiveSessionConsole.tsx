import { useParams } from 'react-router-dom';

import { AnswersSection } from './screen/AnswersSection';
import { Banners } from './screen/Banners';
import { ControlStrip } from './screen/ControlStrip';
import { ConversationSection } from './screen/ConversationSection';
import { TopBar } from './screen/TopBar';
import { useWindowLayout } from './screen/useWindowLayout';
import { useLiveSession } from './useLiveSession';
import './live.css';

/** The live interview at "/session/:id". */
export function LiveSessionConsole() {
  const { id = '' } = useParams();
  const live = useLiveSession(id);
  const layout = useWindowLayout();
  const narrow = layout !== 'wide';

  if (!live.session) {
    return <div className="ve-live-opening">{live.loadError || 'Opening your interview…'}</div>;
  }

  return (
    <main className={`ve-live ve-live-${layout}`}>
      <TopBar live={live} showTimer={!narrow} />
      <ControlStrip live={live} inlineTimer={narrow} />
      <Banners live={live} />
      {narrow && (
        <div className="ve-live-tabs" role="tablist">
          <button
            type="button"
            role="tab"
            aria-selected={live.activeTab === 'answers'}
            onClick={() => live.setActiveTab('answers')}
          >
            Answers <span className="ve-live-count">{live.answers.length}</span>
          </button>
          <button
            type="button"
            role="tab"
            aria-selected={live.activeTab === 'conversation'}
            onClick={() => live.setActiveTab('conversation')}
          >
            Conversation <span className="ve-live-count">{live.lines.length}</span>
          </button>
        </div>
      )}
      <div className="ve-live-workspace">
        <ConversationSection live={live} hidden={narrow && live.activeTab !== 'conversation'} />
        <AnswersSection live={live} hidden={narrow && live.activeTab !== 'answers'} />
      </div>
    </main>
  );
}
