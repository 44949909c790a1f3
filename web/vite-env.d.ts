/// <reference types="vite/client" />
/// <reference types="vitest/config" />

interface ImportMetaEnv {
  readonly VITE_API_ORIGIN: string;
  readonly VITE_SITE_ORIGIN: string;
  readonly VITE_VIDEO_ORIGIN: string;
  readonly VITE_PUBLIC_URL: string;
  readonly VITE_APP_NAME: string;
  readonly VITE_APP_VERSION: string;
}
