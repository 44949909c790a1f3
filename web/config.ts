import { servedOrigin } from './servedOrigin';

// Deployment origins fixed when the front end is built (trailing "/" already removed); a page
// that the local assistant service serves on the network reaches it at the page's own address.
const page = typeof window === 'undefined' ? undefined : window.location;
export const API_ORIGIN: string = servedOrigin(import.meta.env.VITE_API_ORIGIN, page);
export const SITE_ORIGIN: string = servedOrigin(import.meta.env.VITE_SITE_ORIGIN, page);
export const VIDEO_ORIGIN: string = servedOrigin(import.meta.env.VITE_VIDEO_ORIGIN, page);

// The product's name and version, from the native build's project().
export const APP_NAME: string = import.meta.env.VITE_APP_NAME;
export const APP_VERSION: string = import.meta.env.VITE_APP_VERSION;
