/** A service time stamp as a short date in the user's locale ("3 Mar 2025"); empty without one. */
export function formatShortDate(stamp: string | number | null | undefined, locale?: string): string {
  if (stamp === null || stamp === undefined || stamp === '') return '';
  const date = new Date(stamp);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleDateString(locale, { day: 'numeric', month: 'short', year: 'numeric' });
}
