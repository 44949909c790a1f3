import {
  Clapperboard,
  FileText,
  Globe,
  History,
  type LucideIcon,
  Mic,
  Smartphone,
  Sparkles,
} from 'lucide-react';

import { VIDEO_ORIGIN } from '../../config';

/** One narrated video of the guide. */
export interface Chapter {
  id: string;
  title: string;
  subtitle: string;
  length: string;
  icon: LucideIcon;
}

/** The guide's videos, in the order they play. */
export const CHAPTERS: readonly Chapter[] = [
  {
    id: 'welcome',
    title: 'Welcome to Velmo',
    subtitle: 'Where everything is, light and dark mode, getting help',
    length: '1 min',
    icon: Sparkles,
  },
  {
    id: 'set-up',
    title: 'Set up an interview',
    subtitle: 'Job details, CV, language, sound check, start',
    length: '1 min',
    icon: Clapperboard,
  },
  {
    id: 'live',
    title: 'During the interview',
    subtitle: 'Live answers, typed questions, screenshots, floating panel',
    length: '1 min',
    icon: Mic,
  },
  {
    id: 'documents',
    title: 'Your documents',
    subtitle: 'Job adverts, notes and scanned pages',
    length: '40 sec',
    icon: FileText,
  },
  {
    id: 'after',
    title: 'After the interview',
    subtitle: 'History, search and your summary',
    length: '30 sec',
    icon: History,
  },
  {
    id: 'phone',
    title: 'On your phone',
    subtitle: 'Your laptop listens, your phone shows the answers',
    length: '1 min',
    icon: Smartphone,
  },
  {
    // This build has no browser extension: the chapter shows the web app beside a browser call.
    id: 'browser',
    title: 'In your browser',
    subtitle: 'The web app beside your Meet or Teams call',
    length: '1 min',
    icon: Globe,
  },
];

/** The chapter with `id`, or the first one when there is none. */
export function chapterIndex(id: string | undefined): number {
  const found = CHAPTERS.findIndex((chapter) => chapter.id === id);
  return found < 0 ? 0 : found;
}

/** Where a chapter's video, poster and captions are served. */
export function chapterFiles(id: string) {
  const base = `${VIDEO_ORIGIN}/velmo/videos/${id}`;
  return { video: `${base}.mp4`, poster: `${base}.jpg`, captions: `${base}.vtt` };
}
