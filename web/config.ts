// Deployment origins fixed when the front end is built (trailing "/" already removed).
export const API_ORIGIN: string = import.meta.env.VITE_API_ORIGIN;
export const SITE_ORIGIN: string = import.meta.env.VITE_SITE_ORIGIN;
export const VIDEO_ORIGIN: string = import.meta.env.VITE_VIDEO_ORIGIN;

// The product's name and version, from the native build's project().
export const APP_NAME: string = import.meta.env.VITE_APP_NAME;
export const APP_VERSION: string = import.meta.env.VITE_APP_VERSION;
