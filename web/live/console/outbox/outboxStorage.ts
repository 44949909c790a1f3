import { readStored, removeStored, writeStored } from '../../../service/storage';
import { base64ToBlob, blobToBase64 } from '../../../shared/audio/blobBase64';
import { loadVoiceSample } from '../../../shared/audio/voiceSample';
import type { AnswerMode, Segment } from '../sessionCalls';

export interface OutboxLine {
  kind: 'line';
  /** Sent as the line's client id, so a repeated post is recognised by the service. */
  key: string;
  speaker: string;
  text: string;
  answer: AnswerMode;
}

export interface OutboxAudio {
  kind: 'audio';
  key: string;
  speaker: string;
  wav: Blob;
  voice: Blob | undefined;
  /** A transcription started before the utterance closed; lives only in this page. */
  early?: Promise<Segment[]>;
}

export type OutboxEntry = OutboxLine | OutboxAudio;

type StoredEntry =
  Omit<OutboxLine, never> | { kind: 'audio'; key: string; speaker: string; wav: string; voice: boolean };

export const outboxKey = (sessionId: string) => `velmo_outbox_v1:${sessionId}`;

// The Base64 text of each utterance, made once: the queue is written again at every change.
const wavTexts = new WeakMap<Blob, string>();

function write(key: string, entries: readonly OutboxEntry[]): void {
  const stored: StoredEntry[] = [];
  for (const entry of entries) {
    if (entry.kind === 'line') {
      const { kind, key: lineKey, speaker, text, answer } = entry;
      stored.push({ kind, key: lineKey, speaker, text, answer });
      continue;
    }
    const wav = wavTexts.get(entry.wav);
    if (wav !== undefined) {
      stored.push({
        kind: 'audio',
        key: entry.key,
        speaker: entry.speaker,
        wav,
        voice: Boolean(entry.voice),
      });
    }
  }
  // A full or missing storage keeps the queue in this page only; sending goes on all the same.
  if (stored.length === 0) removeStored('local', key);
  else writeStored('local', key, JSON.stringify(stored));
}

/**
 * Writes the queue as it stands: lines at once, utterances once their bytes have been read (a
 * second write then). Reads the live list at each write, so the last write holds the last state.
 */
export async function saveEntries(key: string, entries: readonly OutboxEntry[], ...fresh: OutboxEntry[]) {
  write(key, entries);
  const unread = fresh.filter(
    (entry): entry is OutboxAudio => entry.kind === 'audio' && !wavTexts.has(entry.wav),
  );
  if (unread.length === 0) return;
  try {
    for (const entry of unread) wavTexts.set(entry.wav, await blobToBase64(entry.wav));
  } catch {
    return;
  }
  write(key, entries);
}

const isText = (value: unknown): value is string => typeof value === 'string';

/** What an earlier page left waiting for this session; anything unreadable is dropped. */
export function restoreEntries(key: string): OutboxEntry[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(readStored('local', key) ?? '[]');
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const entries: OutboxEntry[] = [];
  for (const item of parsed as Record<string, unknown>[]) {
    if (!item || !isText(item.key) || !isText(item.speaker)) continue;
    if (item.kind === 'line' && isText(item.text) && (item.answer === 'auto' || item.answer === 'now')) {
      entries.push({
        kind: 'line',
        key: item.key,
        speaker: item.speaker,
        text: item.text,
        answer: item.answer,
      });
    } else if (item.kind === 'audio' && isText(item.wav)) {
      const wav = base64ToBlob(item.wav, 'audio/wav');
      if (!wav) continue;
      wavTexts.set(wav, item.wav);
      const voice = item.voice === true ? (loadVoiceSample() ?? undefined) : undefined;
      entries.push({ kind: 'audio', key: item.key, speaker: item.speaker, wav, voice });
    }
  }
  return entries;
}
