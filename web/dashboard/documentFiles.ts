import { serviceRequest } from '../service/serviceRequest';
import { failureText } from './failureText';

export const MAX_DOCUMENTS = 20;
export const MAX_DOCUMENT_BYTES = 10 * 1024 * 1024;
export const CHOOSER_TYPES = '.pdf,.docx,.txt,.md,.png,.jpg,.jpeg,.webp,.gif,.bmp,.tif,.tiff';

const PICTURE = /\.(png|jpe?g|webp|gif|bmp|tiff?)$/i;
const READ_AS_SCAN = /\.(pdf|png|jpe?g|webp|gif|bmp|tiff?)$/i;

export const isPictureName = (name: string) => PICTURE.test(name);

/** What the section says while a file is being added: scans and pictures take longer. */
export function progressText(name: string): string {
  return READ_AS_SCAN.test(name)
    ? `Reading ${name}… scanned pages take a few seconds each.`
    : `Adding ${name}…`;
}

// Made once: making a number format costs far more than using it.
let grouping: Intl.NumberFormat | null = null;

/** The words a document holds, estimated from its characters; empty when it has none. */
export function wordEstimate(characters: number | null | undefined): string {
  if (!characters) return '';
  const words = Math.max(1, Math.round(characters / 6));
  grouping ??= new Intl.NumberFormat();
  return words === 1 ? '1 word' : `${grouping.format(words)} words`;
}

export interface BatchOutcome {
  added: string[];
  failures: string[];
}

/**
 * Sends the files one after the other. A file over the size limit is never sent; a refusal or
 * a lost connection of one file is noted and the rest still go.
 */
export async function addDocuments(files: File[], onProgress: (text: string) => void): Promise<BatchOutcome> {
  const outcome: BatchOutcome = { added: [], failures: [] };
  for (const file of files) {
    if (file.size > MAX_DOCUMENT_BYTES) {
      outcome.failures.push(
        `${file.name} is larger than 10 MB, the most Velmo reads of one document. Save a smaller copy or split it, then add it again.`,
      );
      continue;
    }
    onProgress(progressText(file.name));
    const form = new FormData();
    form.append('file', file, file.name);
    try {
      await serviceRequest('/api/documents/upload', { method: 'POST', form });
      outcome.added.push(file.name);
    } catch (failure) {
      // The service's sentence may name the file itself ("tool.exe is not a file Velmo can read").
      const text = failureText(failure, 'could not be added');
      outcome.failures.push(text.startsWith(file.name) ? text : `${file.name}: ${text}`);
    }
  }
  onProgress('');
  return outcome;
}

/** The success notice of a batch; empty when nothing was added. */
export function addedNotice(added: string[]): string {
  if (added.length === 0) return '';
  return added.length === 1 ? `${added[0]} added.` : `${added.length} documents added.`;
}
