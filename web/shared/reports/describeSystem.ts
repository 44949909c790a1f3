import { platform } from '../platform';

/** What the report's system line is made of; by default, this window's. */
export interface SystemFacts {
  platform: string;
  userAgent: string;
  width: number;
  height: number;
}

function thisWindow(): SystemFacts {
  return {
    platform: platform().reportNames.platform,
    userAgent: navigator.userAgent,
    width: window.innerWidth,
    height: window.innerHeight,
  };
}

// Tested in this order: an iPad's or Android's agent also names other systems.
const SYSTEMS: [RegExp, string][] = [
  [/windows/i, 'Windows'],
  [/mac os x|macintosh/i, 'macOS'],
  [/android/i, 'Android'],
  [/iphone|ipad/i, 'iOS'],
  [/linux/i, 'Linux'],
];

export function operatingSystem(userAgent: string): string {
  return SYSTEMS.find(([pattern]) => pattern.test(userAgent))?.[1] ?? 'Unknown';
}

/** "Velmo 1.2.0 · Desktop app · Linux · 1280×800", without the version when there is none. */
export function describeSystem(version: string, facts: SystemFacts = thisWindow()): string {
  return [
    ...(version ? [`Velmo ${version}`] : []),
    facts.platform,
    operatingSystem(facts.userAgent),
    `${facts.width}×${facts.height}`,
  ].join(' · ');
}
