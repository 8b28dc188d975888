import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";

// Waiting queries give a busy machine (two cores shared with native builds) room
// before they call an element missing; they still return as soon as it shows.
configure({ asyncUtilTimeout: 5000 });

afterEach(() => {
  cleanup();
  try {
    window.sessionStorage.clear();
  } catch {
    // storage may be unavailable; nothing to clear
  }
});
