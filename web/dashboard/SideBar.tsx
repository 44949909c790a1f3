import { LogOut } from 'lucide-react';

import { Logo } from '../shared/Logo';
import type { Section } from './dashboardTypes';
import { SECTIONS, sectionInfo } from './sections';
import { SideBarReportSlot } from './slots';

interface SideBarProps {
  section: Section;
  onSection: (section: Section) => void;
  badges: Partial<Record<Section, number>>;
  email: string;
  onSignOut: () => void;
}

/** The brand, the sections, the problem report and the account. */
export function SideBar({ section, onSection, badges, email, onSignOut }: SideBarProps) {
  return (
    <aside className="ve-dash-sidebar">
      <div className="ve-dash-brand">
        <Logo size={34} alt="Velmo" />
        <div className="ve-dash-words">
          <strong>Velmo</strong>
          <small>Interview AI</small>
        </div>
      </div>
      <nav className="ve-dash-nav" aria-label="Dashboard">
        {SECTIONS.map(({ id, label, Icon }) => {
          const badge = badges[id] ?? 0;
          return (
            <button
              key={id}
              type="button"
              className="ve-dash-nav-item"
              aria-current={section === id ? 'page' : undefined}
              title={label}
              onClick={() => onSection(id)}
            >
              <Icon size={18} aria-hidden="true" />
              <span className="ve-dash-words">{label}</span>
              {badge > 0 && <span className="ve-dash-badge ve-dash-words">{badge}</span>}
            </button>
          );
        })}
      </nav>
      <div className="ve-dash-sidebar-report">
        <SideBarReportSlot page={`Dashboard · ${sectionInfo(section).title}`} />
      </div>
      <div className="ve-dash-account">
        <span className="ve-dash-avatar" aria-hidden="true">
          {email ? email[0].toUpperCase() : '?'}
        </span>
        <div className="ve-dash-words">
          <strong data-testid="signed-in-as">{email}</strong>
          <small>Korvane account</small>
        </div>
        <button
          type="button"
          className="ve-dash-icon-button"
          title="Sign out"
          aria-label="Sign out"
          onClick={onSignOut}
        >
          <LogOut size={16} aria-hidden="true" />
        </button>
      </div>
    </aside>
  );
}
