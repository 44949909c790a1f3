const two = (value: number) => String(value).padStart(2, '0');

/** A line's time on this device's clock; the current time when the line has none. */
function dateOf(createdAt: string | null | undefined): Date {
  const at = createdAt ? new Date(createdAt) : new Date();
  return Number.isNaN(at.getTime()) ? new Date() : at;
}

/** "14:05", 24-hour. */
export function hoursMinutes(createdAt: string | null | undefined): string {
  const at = dateOf(createdAt);
  return `${two(at.getHours())}:${two(at.getMinutes())}`;
}

/** "14:05:09", 24-hour. */
export function hoursMinutesSeconds(createdAt: string | null | undefined): string {
  const at = dateOf(createdAt);
  return `${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}`;
}
