import { ServiceError } from '../../../service/ServiceError';
import { type SpeechModel, speechModelOf } from '../../../service/speechModel';
import type { AnswerMode, Segment } from '../sessionCalls';
import {
  type OutboxAudio,
  type OutboxEntry,
  type OutboxLine,
  restoreEntries,
  saveEntries,
} from './outboxStorage';

export const RETRY_FIRST_MS = 1000;
export const RETRY_LONGEST_MS = 8000;

export interface OutboxSender<Reply> {
  transcribe(wav: Blob, speaker: string, voice: Blob | undefined): Promise<Segment[]>;
  /** Posts one line; the line's key lets the service recognise a repeat. */
  post(line: OutboxLine): Promise<Reply>;
}

export interface OutboxEvents<Reply> {
  /** A line reached the service; its reply. */
  posted(reply: Reply): void;
  /** A refusal that a repeat cannot change (a 4xx other than 401): that entry is dropped. */
  refused(failure: unknown): void;
  /** The session is over (told by a transcription or by a post): everything still waiting is dropped. */
  over(failure: unknown, refusedEntry: OutboxEntry['kind']): void;
  /**
   * How many lines wait; 0 while everything goes through. `model` is the speech model they wait
   * for when the service turned them away until it is there; null when the connection is lost.
   * `busy`: the service is there but turned them away for now (429), catching up.
   */
  waiting(count: number, model: SpeechModel | null, busy: boolean): void;
}

/** Whether a repeat of the same call can succeed later: no connection, a 5xx, a signed-out 401, a busy 429. */
export function isWorthRetrying(failure: unknown): boolean {
  if (!(failure instanceof ServiceError)) return true;
  return failure.status >= 500 || failure.status === 401 || failure.status === 429 || failure.status === 0;
}

function newKey(): string {
  const bytes = new Uint8Array(12);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

/**
 * Everything heard on its way to the service, in the order it was heard: utterances to
 * transcribe and lines to post. One entry goes at a time, so lines reach the service in order;
 * an entry that fails for want of the connection stays first and is tried again with a growing
 * pause, and everything behind it waits. The queue is kept in the page's storage, so a reload
 * sends what a closed page could not.
 */
export class Outbox<Reply> {
  // Changed in place only: a storage write still under way reads the list as it is by then.
  private readonly entries: OutboxEntry[];
  private failures = 0;
  /** The speech model the last failure waited for; null when it was the connection. */
  private heldBy: SpeechModel | null = null;
  private busy = false;
  private draining = false;
  private closed = false;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private emptied: (() => void)[] = [];
  private readonly storageKey: string;
  private readonly sender: OutboxSender<Reply>;
  private readonly events: OutboxEvents<Reply>;

  constructor(storageKey: string, sender: OutboxSender<Reply>, events: OutboxEvents<Reply>) {
    this.storageKey = storageKey;
    this.sender = sender;
    this.events = events;
    this.entries = restoreEntries(storageKey);
  }

  /** Sends what an earlier page left waiting. */
  start(): void {
    void this.drain();
  }

  addLine(speaker: string, text: string, answer: AnswerMode): void {
    this.add({ kind: 'line', key: newKey(), speaker, text: text.trim(), answer });
  }

  /** An utterance to transcribe; `early`, when given, is a transcription already under way. */
  addAudio(wav: Blob, speaker: string, voice: Blob | undefined, early?: Promise<Segment[]>): void {
    const entry: OutboxEntry = { kind: 'audio', key: newKey(), speaker, wav, voice, early };
    // Stored once its bytes are read; until then a reload would lose it.
    this.add(entry);
  }

  get isClosed(): boolean {
    return this.closed;
  }

  /** Lines waiting for the connection or the speech model; 0 while nothing has failed. */
  waitingCount(): number {
    return this.failures > 0 ? this.entries.length : 0;
  }

  /** A sign that the service answers again: the next try goes now instead of after its pause. */
  retryNow(): void {
    if (this.failures === 0 || this.draining) return;
    void this.drain();
  }

  /** Tries to send everything now; resolves once nothing waits, or after `ms`. */
  sendWithin(ms: number): Promise<void> {
    if (this.entries.length === 0 && !this.draining) return Promise.resolve();
    this.retryNow();
    let timer: ReturnType<typeof setTimeout> | undefined;
    return Promise.race([
      new Promise<void>((done) => this.emptied.push(done)),
      new Promise<void>((done) => (timer = setTimeout(done, ms))),
    ]).finally(() => clearTimeout(timer));
  }

  /** Forgets everything waiting, stored copy included: the session is over. */
  discard(): void {
    this.entries.length = 0;
    this.failures = 0;
    this.heldBy = null;
    this.busy = false;
    void saveEntries(this.storageKey, this.entries);
    this.events.waiting(0, null, false);
    this.settle();
  }

  /**
   * The console is left: what is queued now still goes out (the last words of a listening
   * period among it), but a failure is not tried again here; it stays stored for the next page.
   */
  close(): void {
    this.closed = true;
    clearTimeout(this.timer);
  }

  private add(entry: OutboxEntry): void {
    this.entries.push(entry);
    void saveEntries(this.storageKey, this.entries, entry);
    if (this.failures > 0) this.events.waiting(this.waitingCount(), this.heldBy, this.busy);
    else void this.drain();
  }

  private remove(entry: OutboxEntry, replacement: OutboxEntry[] = []): void {
    const at = this.entries.indexOf(entry);
    if (at < 0) return;
    this.entries.splice(at, 1, ...replacement);
    void saveEntries(this.storageKey, this.entries);
  }

  private async transcribed(entry: OutboxAudio): Promise<Segment[]> {
    if (entry.early) {
      try {
        return await entry.early;
      } catch {
        // The early try counts for nothing; the utterance goes the ordinary way.
        entry.early = undefined;
      }
    }
    return this.sender.transcribe(entry.wav, entry.speaker, entry.voice);
  }

  private async drain(): Promise<void> {
    if (this.draining) return;
    this.draining = true;
    clearTimeout(this.timer);
    this.timer = undefined;
    while (this.entries.length > 0) {
      const head = this.entries[0];
      try {
        if (head.kind === 'audio') {
          const segments = await this.transcribed(head);
          const lines: OutboxEntry[] = [];
          segments.forEach((segment, index) => {
            const text = segment.text.trim();
            // Keys made from the utterance's: a repeat after a reload yields the same keys.
            if (text) {
              lines.push({
                kind: 'line',
                key: `${head.key}.${index}`,
                speaker: segment.speaker || head.speaker,
                text,
                answer: 'auto',
              });
            }
          });
          this.remove(head, lines);
        } else {
          const reply = await this.sender.post(head);
          this.remove(head);
          this.succeeded();
          this.events.posted(reply);
          continue;
        }
        this.succeeded();
      } catch (failure) {
        if (failure instanceof ServiceError && failure.status === 409) {
          this.draining = false;
          this.discard();
          this.events.over(failure, head.kind);
          return;
        }
        if (isWorthRetrying(failure)) {
          this.failures += 1;
          this.heldBy = speechModelOf(failure);
          this.busy = failure instanceof ServiceError && failure.status === 429;
          this.events.waiting(this.waitingCount(), this.heldBy, this.busy);
          if (this.closed) break;
          const pause = Math.min(RETRY_LONGEST_MS, RETRY_FIRST_MS * 2 ** (this.failures - 1));
          this.timer = setTimeout(() => void this.drain(), pause);
          break;
        }
        this.remove(head);
        this.succeeded();
        this.events.refused(failure);
      }
    }
    this.draining = false;
    if (this.entries.length === 0) this.settle();
  }

  private succeeded(): void {
    if (this.failures === 0) return;
    this.failures = 0;
    this.heldBy = null;
    this.busy = false;
    this.events.waiting(0, null, false);
  }

  private settle(): void {
    const waiting = this.emptied;
    this.emptied = [];
    for (const done of waiting) done();
  }
}
