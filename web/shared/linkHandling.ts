import { shellBridge } from '../shell/bridge';

/**
 * Inside the desktop app a link to another web site would replace Velmo in its own window. Such
 * clicks go to the system browser instead; links marked `data-in-app` are meant for the window.
 */
export function installLinkHandling(target: Document = document): () => void {
  const onClick = (event: MouseEvent) => {
    const start = event.target;
    if (!(start instanceof Element)) return;
    const link = start.closest('a[href]');
    if (!link || link.hasAttribute('data-in-app')) return;
    let address: URL;
    try {
      address = new URL(link.getAttribute('href') ?? '', window.location.href);
    } catch {
      return;
    }
    const web = address.protocol === 'https:' || address.protocol === 'http:';
    if (!web || address.origin === window.location.origin) return;
    event.preventDefault();
    const bridge = shellBridge();
    if (!bridge) return;
    bridge.openUrl(address.href).catch((error: unknown) => console.error('Could not open link:', error));
  };
  target.addEventListener('click', onClick, true);
  return () => target.removeEventListener('click', onClick, true);
}
