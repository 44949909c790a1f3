import { BookOpen, FolderOpen, History, type LucideIcon, Plus, Settings } from 'lucide-react';

import type { Section } from './dashboardTypes';

export interface SectionInfo {
  id: Section;
  /** The side bar's label. */
  label: string;
  title: string;
  subtitle: string;
  /** The help chapter of the head's help button; none in the guide itself. */
  chapter: string | null;
  Icon: LucideIcon;
}

/** The dashboard's sections in side-bar order. */
export const SECTIONS: readonly SectionInfo[] = [
  {
    id: 'new',
    label: 'New interview',
    title: 'New interview',
    subtitle: 'Tell Velmo about the job. It answers from your CV in the language of the interview.',
    chapter: 'set-up',
    Icon: Plus,
  },
  {
    id: 'history',
    label: 'History',
    title: 'History',
    subtitle: 'Your interviews, with a written summary for each one you ended.',
    chapter: 'after',
    Icon: History,
  },
  {
    id: 'docs',
    label: 'Documents',
    title: 'Documents',
    subtitle:
      'Notes and files Velmo uses next to your CV: job ads, company research, stories you want to tell.',
    chapter: 'documents',
    Icon: FolderOpen,
  },
  {
    id: 'guide',
    label: 'How to use',
    title: 'How to use Velmo',
    subtitle:
      'Seven short videos with narration, made from the app itself. Watch them in order or pick a chapter.',
    chapter: null,
    Icon: BookOpen,
  },
  {
    id: 'settings',
    label: 'Settings',
    title: 'Settings',
    subtitle: 'How Velmo looks, and how to reach us when something is not right.',
    chapter: 'welcome',
    Icon: Settings,
  },
];

export const sectionInfo = (id: Section): SectionInfo => SECTIONS.find((one) => one.id === id) ?? SECTIONS[0];
