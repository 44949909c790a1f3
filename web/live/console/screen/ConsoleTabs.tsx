export type ConsoleTab = 'answers' | 'conversation';

export interface ConsoleTabsProps {
  active: ConsoleTab;
  answers: number;
  lines: number;
  onChoose: (tab: ConsoleTab) => void;
}

/** In narrow windows the two sections take turns. */
export function ConsoleTabs({ active, answers, lines, onChoose }: ConsoleTabsProps) {
  return (
    <div className="ve-live-tabs" role="tablist">
      <button
        type="button"
        role="tab"
        aria-selected={active === 'answers'}
        onClick={() => onChoose('answers')}
      >
        Answers <span className="ve-live-count">{answers}</span>
      </button>
      <button
        type="button"
        role="tab"
        aria-selected={active === 'conversation'}
        onClick={() => onChoose('conversation')}
      >
        Conversation <span className="ve-live-count">{lines}</span>
      </button>
    </div>
  );
}
