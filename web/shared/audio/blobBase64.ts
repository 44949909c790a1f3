/** The bytes of a blob as Base64 text. */
export async function blobToBase64(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  // String.fromCharCode takes its arguments on the stack: build the text in slices.
  const slices: string[] = [];
  for (let at = 0; at < bytes.length; at += 32768) {
    slices.push(String.fromCharCode(...bytes.subarray(at, at + 32768)));
  }
  return btoa(slices.join(''));
}

/** A blob of `type` from Base64 text; null when the text is not Base64. */
export function base64ToBlob(text: string, type: string): Blob | null {
  let bytes: string;
  try {
    bytes = atob(text);
  } catch {
    return null;
  }
  const out = new Uint8Array(bytes.length);
  for (let i = 0; i < bytes.length; i += 1) out[i] = bytes.charCodeAt(i);
  return new Blob([out], { type });
}
