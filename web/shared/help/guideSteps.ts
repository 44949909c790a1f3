import {
  EyeOff,
  Globe,
  History,
  Lightbulb,
  LogIn,
  type LucideIcon,
  Mic,
  PanelTop,
  Smartphone,
  Sparkles,
  Volume2,
} from 'lucide-react';

import { SITE_ORIGIN } from '../../config';

export interface GuidePoint {
  title: string;
  text: string;
}

export interface Picture {
  name: string;
  alt: string;
  /** Portrait pictures are drawn narrower and stand beside their points. */
  narrow: boolean;
}

export interface GuideStep {
  id: string;
  title: string;
  time?: string;
  icon: LucideIcon;
  intro: string;
  picture?: Picture;
  points?: GuidePoint[];
  /** A second picture, beside points of its own. */
  second?: { picture: Picture; points: GuidePoint[] };
  checks?: string[];
}

export interface GuideTip {
  icon: LucideIcon;
  title: string;
  text: string;
}

/** The host name of the maker's web site, as the guide names it. */
export function siteName(origin: string = SITE_ORIGIN): string {
  try {
    return new URL(origin).host;
  } catch {
    return origin;
  }
}

export const PICTURES: Record<string, Picture> = {
  signin: { name: 'signin', alt: 'Velmo sign-in screen', narrow: true },
  home: { name: 'home', alt: 'Velmo home screen with the interview form', narrow: false },
  session: { name: 'session', alt: 'Live interview screen with conversation and answers', narrow: false },
  small: { name: 'small', alt: 'Velmo in a small window with Answers and Conversation tabs', narrow: false },
  panel: { name: 'panel', alt: 'Floating panel with the latest answer', narrow: true },
  history: { name: 'history', alt: 'History list with Rejoin and Summary buttons', narrow: false },
  browser: { name: 'browser', alt: 'Velmo in a narrow browser window beside a call', narrow: true },
};

/** The written guide's steps, in order, with {site} filled in. */
export function guideSteps(site: string = siteName()): GuideStep[] {
  return [
    {
      id: 'sign-in',
      title: 'Sign in',
      time: '30 seconds',
      icon: LogIn,
      intro: 'Velmo uses your Korvane account. There is no separate Velmo account.',
      picture: PICTURES.signin,
      points: [
        {
          title: 'Continue with Korvane',
          text: `The quickest way. If you are signed in on ${site}, Velmo signs you in straight away.`,
        },
        { title: 'E-mail and password', text: `The same e-mail and password you use on ${site}.` },
        {
          title: 'Sign-in code',
          text: `Desktop app only: open ${site}/velmo/connect in your browser and paste the code it shows.`,
        },
      ],
    },
    {
      id: 'set-up',
      title: 'Set up your interview',
      time: '2 minutes',
      icon: Sparkles,
      intro: 'Fill this in before the call. The more Velmo knows about the job, the better its answers.',
      picture: PICTURES.home,
      points: [
        {
          title: 'Menu',
          text: 'New interview, your History and your Documents (job ads, notes, stories you want to tell).',
        },
        {
          title: 'The job',
          text: 'Company, role and the job description. Paste the whole job ad if you have it.',
        },
        {
          title: 'How Velmo answers',
          text: 'Pick the CV to answer from, the interview type (behavioural or coding), the language and any instructions, for example "keep answers short".',
        },
        {
          title: 'Auto-Answer',
          text: 'On: Velmo answers every question as soon as it hears it. Off: you choose which questions to answer.',
        },
        {
          title: 'Hidden from screen share',
          text: 'On: Velmo does not show up when you share your screen or record the call.',
        },
        { title: 'Start interview', text: 'Opens the live interview screen.' },
        {
          title: 'Sound check',
          text: 'Free test before the call. Talk, play a video, and check both bars move.',
        },
        {
          title: 'Recent interviews',
          text: 'Rejoin an open interview, or read the summary of one you finished.',
        },
      ],
    },
    {
      id: 'sound',
      title: 'Check your sound',
      time: '10 seconds',
      icon: Volume2,
      intro: 'Do this once before every interview, from the Sound check card on the home screen.',
      checks: [
        'Press Test and talk for a few seconds. "Your microphone" should move and show what Velmo heard. The test takes 10 seconds.',
        "The desktop app also saves a short sample of your voice. If Velmo can only hear your microphone, it uses the sample to tell you apart from the interviewer, so it answers only the interviewer's questions.",
        'On the desktop app, also play a video with speech. "The call" should move too: that is how Velmo hears the interviewer.',
        'Mac: the first time, allow Velmo under System Settings → Privacy & Security → Screen & System Audio Recording, then reopen Velmo.',
        'Using a browser instead of the app? Use speakers rather than headphones so the microphone can hear the interviewer.',
      ],
    },
    {
      id: 'live',
      title: 'During the interview',
      time: 'up to 60 minutes',
      icon: Mic,
      intro:
        'Keep this window next to your meeting. Velmo writes down what is said and suggests answers on the right.',
      picture: PICTURES.session,
      points: [
        {
          title: 'Start listening',
          text: 'Press it when the interview starts. It turns red while Velmo listens; press again to pause.',
        },
        {
          title: 'Timer',
          text: 'Time used out of 60 minutes. With 10 minutes left a "+ 60 min" button appears.',
        },
        { title: 'Auto-Answer', text: 'Switch it on or off at any time during the call.' },
        { title: 'Hidden from screen share', text: 'Keep it on if you will share your screen.' },
        {
          title: 'Screenshot',
          text: 'For coding questions: Velmo reads the problem from your screen and answers it.',
        },
        {
          title: 'Floating panel',
          text: 'A small window with the latest answer that stays on top of Zoom or Teams.',
        },
        {
          title: 'Questions',
          text: 'Questions are marked QUESTION. Press "Answer this" to get an answer to any of them.',
        },
        {
          title: 'Latest answer',
          text: 'The newest answer is always at the top, larger. Press Copy to copy it. Older answers are below.',
        },
        { title: 'Type a question', text: 'Velmo missed something? Type the question here and press Enter.' },
        { title: 'End', text: 'Ends the interview. Velmo writes a summary you can read later in History.' },
      ],
    },
    {
      id: 'small',
      title: 'Small window and floating panel',
      icon: PanelTop,
      intro:
        'Make the window as small as you like. On a small window the two sides become tabs, and the floating panel keeps the answer on top of your meeting.',
      picture: PICTURES.small,
      points: [{ title: 'Tabs', text: 'Switch between Answers and Conversation. Answers is shown first.' }],
      second: {
        picture: PICTURES.panel,
        points: [
          { title: 'What was just said', text: 'The last sentence Velmo heard.' },
          { title: 'The answer', text: 'The latest suggested answer, updated by itself.' },
          { title: 'Copy answer', text: 'Copies the answer with one click.' },
        ],
      },
    },
    {
      id: 'after',
      title: 'After the interview',
      icon: History,
      intro: 'Open History in the menu to see every interview.',
      picture: PICTURES.history,
      points: [
        { title: 'Rejoin', text: 'An interview that is still open. Go back in if you left by mistake.' },
        {
          title: 'Summary',
          text: 'What was discussed and what to work on next, written when you pressed End.',
        },
      ],
    },
    {
      // This build has no browser extension; the web app in a browser window takes its place.
      id: 'browser',
      title: 'Using Velmo in your browser',
      icon: Globe,
      intro: `For interviews in the browser (Google Meet, Teams or Zoom on the web). Open ${site} in a browser window of its own, sign in and start or open the interview there, and keep that window beside the meeting.`,
      picture: PICTURES.browser,
      points: [
        {
          title: 'Interview',
          text: 'Start a new interview, or rejoin the one you started on the desktop app.',
        },
        {
          title: 'Start listening',
          text: 'The browser asks for your microphone once. Velmo hears the interviewer through your speakers, so use speakers rather than headphones.',
        },
        { title: 'Auto-Answer', text: 'Same as in the app.' },
        {
          title: 'Share a tab, not your screen',
          text: 'Velmo in another window is never part of a shared tab. If you share your entire screen, it is visible.',
        },
        { title: 'Tabs', text: 'Answers and Conversation, like the app, when the window is narrow.' },
        {
          title: 'Latest answer',
          text: 'Newest at the top, with Copy. Screenshots ask which screen or window to read each time.',
        },
      ],
    },
    {
      // This build has no phone app: the phone follows the interview in its browser, paired from
      // the live console by a code.
      id: 'phone',
      title: 'On your phone (Android and iPhone)',
      icon: Smartphone,
      intro:
        'Your phone shows the answers while the laptop listens to the call. It opens the interview in its browser: there is no app to install.',
      points: [
        {
          title: 'Start or open the interview',
          text: 'Start the interview on your laptop, or open the one in progress.',
        },
        {
          title: 'Pair your phone',
          text: "In the live interview, press Also on your phone and scan the code with your phone's camera. The interview opens on the phone.",
        },
        { title: 'Let the laptop listen', text: 'On the laptop, press Start listening.' },
        {
          title: 'Read the answers',
          text: 'Each question and its answer appear on the phone within seconds.',
        },
        {
          title: 'Hidden from screen share',
          text: 'The phone view is a page of its own: nothing of it shows on the laptop you share.',
        },
        {
          title: 'Same network',
          text: 'Phone and laptop must be on the same network. A code works once and for a few minutes; press Also on your phone again for a new one.',
        },
      ],
    },
  ];
}

export const TIPS: GuideTip[] = [
  {
    icon: EyeOff,
    title: 'Try it once before a real interview',
    text: 'Start a test call with a friend, share your screen and check they cannot see Velmo.',
  },
  {
    icon: Volume2,
    title: 'Do the sound check every time',
    text: 'Ten seconds, free, and it saves you from a silent Velmo mid-interview.',
  },
  {
    icon: Sparkles,
    title: 'Paste the job description',
    text: "Answers then use the company's own words and priorities.",
  },
  {
    icon: Lightbulb,
    title: 'Use answers as notes, not a script',
    text: 'Glance at the key points and say them in your own words.',
  },
];
