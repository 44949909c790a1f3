// Making a date format is far slower than using one (a list of 200 sessions spent most of its
// drawing time on it), so each locale's is made once.
const formats = new Map<string, Intl.DateTimeFormat>();

function shortDateFormat(locale: string | undefined): Intl.DateTimeFormat {
  const key = locale ?? '';
  let format = formats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'short', year: 'numeric' });
    formats.set(key, format);
  }
  return format;
}

/** A service time stamp as a short date in the user's locale ("3 Mar 2025"); empty without one. */
export function formatShortDate(stamp: string | number | null | undefined, locale?: string): string {
  if (stamp === null || stamp === undefined || stamp === '') return '';
  const date = new Date(stamp);
  if (Number.isNaN(date.getTime())) return '';
  return shortDateFormat(locale).format(date);
}
