// Deployment origins fixed when the front end is built (trailing "/" already removed).
export const API_ORIGIN: string = import.meta.env.VITE_API_ORIGIN;
export const SITE_ORIGIN: string = import.meta.env.VITE_SITE_ORIGIN;
export const VIDEO_ORIGIN: string = import.meta.env.VITE_VIDEO_ORIGIN;
