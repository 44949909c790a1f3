import { MAX_PICTURE_BYTES } from './reportForm';

function base64Of(bytes: Uint8Array): string {
  let text = '';
  // In slices: one call with millions of arguments overflows the stack.
  for (let at = 0; at < bytes.length; at += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  }
  return btoa(text);
}

/** An attached file as a data address, or the sentence that says why it cannot be attached. */
export async function readPicture(file: File): Promise<{ picture: string } | { error: string }> {
  if (!file.type.startsWith('image/')) return { error: 'Choose an image (PNG or JPG).' };
  if (file.size > MAX_PICTURE_BYTES) return { error: 'The image can be up to 8 MB.' };
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    return { picture: `data:${file.type};base64,${base64Of(bytes)}` };
  } catch {
    return { error: 'The image could not be read. Choose it again.' };
  }
}
