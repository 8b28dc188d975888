/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** API origin compiled into the bundle; the shell is built with the same value. */
  readonly VITE_PELLAM_API_BASE_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
