// Places on the dashboard that other features fill: the help button of a section head, the
// problem-report entries and the guide body. Until they are built each slot renders nothing, so
// the dashboard around them is complete.
import type { ReactNode } from 'react';

import { GuideBody } from '../shared/help/GuideBody';
import { HelpButton } from '../shared/help/HelpButton';
import { ProblemReportButton } from '../shared/reports/ProblemReportButton';
import type { Section } from './dashboardTypes';

type Slot<Props> = (props: Props) => ReactNode;

/** The help button of a section head, opened at `chapter`; "Full guide" opens "How to use". */
export const HelpSlot: Slot<{ chapter: string; onOpenGuide: () => void }> = ({ chapter, onOpenGuide }) => (
  <HelpButton chapter={chapter} onOpenGuide={onOpenGuide} />
);

/** The problem-report entry of the side bar, for the page `page`. */
export const SideBarReportSlot: Slot<{ page: string }> = ({ page }) => (
  <ProblemReportButton page={page} variant="nav" />
);

/** The problem-report button of the settings' help card, labelled "Report". */
export const SettingsReportSlot: Slot<{ page: string }> = ({ page }) => (
  <ProblemReportButton page={page} label="Report" />
);

/** The guide body shown in the dashboard's "How to use" section. */
export const GuideSlot: Slot<{ onSection: (section: Section) => void }> = () => <GuideBody />;
