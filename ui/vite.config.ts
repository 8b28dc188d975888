import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The bundle is served by the shell from app://localhost/ and compiled into the
// executable; the API origin comes from the build (VITE_PELLAM_API_BASE_URL).
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: process.env.PELLAM_UI_OUT_DIR ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    target: "es2022",
  },
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./test/setup.ts"],
    testTimeout: 20000,
    include: ["**/*.test.{ts,tsx}"],
    exclude: ["node_modules", "dist"],
  },
});
