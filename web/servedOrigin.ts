const LOOPBACK = new Set(['localhost', '127.0.0.1', '[::1]']);

const effectivePort = (url: URL) => url.port || (url.protocol === 'https:' ? '443' : '80');

/**
 * The origin to use for a build origin of the local assistant service. A page that this very
 * service serves to another device (a phone on the network, with --lan) cannot reach it as
 * "localhost": there it is the page's own address. Any other origin, and any page not served
 * on the service's port, keeps the build origin.
 */
export function servedOrigin(built: string, page: { protocol: string; host: string } | undefined): string {
  if (!page || (page.protocol !== 'http:' && page.protocol !== 'https:')) return built;
  let service: URL;
  let here: URL;
  try {
    service = new URL(built);
    here = new URL(`${page.protocol}//${page.host}`);
  } catch {
    return built;
  }
  if (!LOOPBACK.has(service.hostname) || service.protocol !== here.protocol) return built;
  if (effectivePort(service) !== effectivePort(here)) return built;
  return here.origin;
}
