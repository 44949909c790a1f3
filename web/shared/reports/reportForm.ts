import { platform } from '../platform';
import { describeSystem } from './describeSystem';

/** An attached image may be this large, and no larger. */
export const MAX_PICTURE_BYTES = 8 * 1024 * 1024;

/**
 * The bytes of a Base64 data address, decoded here: the desktop app's content policy lets no
 * page fetch a "data:" address.
 */
export function dataAddressToBlob(address: string): Blob {
  const match = /^data:([^;,]+)(;base64)?,(.*)$/s.exec(address);
  if (!match) throw new Error('The picture could not be read. Attach it again.');
  const [, type, base64, data] = match;
  if (!base64) return new Blob([decodeURIComponent(data)], { type });
  const text = atob(data);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return new Blob([bytes], { type });
}

export interface ReportContent {
  description: string;
  version: string;
  page: string;
  /** A data address of the picture, or null. */
  picture: string | null;
}

/** The form the service takes a problem report as. */
export function reportForm({ description, version, page, picture }: ReportContent): FormData {
  const form = new FormData();
  form.append('description', description.trim());
  form.append('app_name', platform().reportNames.app);
  form.append('system', describeSystem(version));
  form.append('page', page);
  if (picture) {
    const blob = dataAddressToBlob(picture);
    form.append('screenshot', blob, blob.type === 'image/jpeg' ? 'screenshot.jpg' : 'screenshot.png');
  }
  return form;
}
