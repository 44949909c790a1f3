export interface SpeechInterval {
  start: number;
  end: number;
}

const MERGE_GAP_MS = 300;
const KEPT = 200;

/** When the call carried speech, as wall-clock intervals, oldest first; used to spot echo. */
export class SystemSpeechLog {
  readonly intervals: SpeechInterval[] = [];

  /** Notes speech from `start` to `end`, joining it to the last interval across a short gap. */
  add(start: number, end: number): void {
    const last = this.intervals[this.intervals.length - 1];
    if (last && start - last.end < MERGE_GAP_MS) {
      last.end = end;
    } else {
      this.intervals.push({ start, end });
      if (this.intervals.length > KEPT) this.intervals.shift();
    }
  }

  /** Milliseconds of [start, end] during which the call carried speech. */
  overlap(start: number, end: number): number {
    let total = 0;
    for (const interval of this.intervals) {
      total += Math.max(0, Math.min(end, interval.end) - Math.max(start, interval.start));
    }
    return total;
  }
}
