import { platform } from '../platform';

/** A picture of Velmo's main window as a data address, or null (in a browser, or on failure). */
export async function captureOwnWindow(): Promise<string | null> {
  const take = platform().pictureOfOwnWindow;
  if (!take) return null;
  try {
    const png = await take();
    return png ? `data:image/png;base64,${png}` : null;
  } catch {
    return null;
  }
}
