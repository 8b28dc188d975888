// The entry document shows, before any script runs, the same loading view the
// root shows while the first loaders run, with the notification region after it.

import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { render } from "@testing-library/react";
import { Toaster } from "sonner";
import { describe, expect, it } from "vitest";
import { PageSkeleton } from "../components/states";

function staticRoot(): HTMLElement {
  const html = readFileSync(resolve(__dirname, "../index.html"), "utf8");
  const doc = new DOMParser().parseFromString(html, "text/html");
  return doc.getElementById("root")!;
}

describe("the entry document", () => {
  it("holds the PageSkeleton labelled Pellam followed by the empty notification region", () => {
    const { container } = render(
      <>
        <PageSkeleton label="Pellam" />
        <Toaster position="top-right" richColors />
      </>,
    );
    const root = staticRoot();
    expect(root.innerHTML).toBe(container.innerHTML);
    expect(root.children).toHaveLength(2);
    expect(root.querySelector('[role="status"]')?.textContent).toBe("Loading Pellam");
    expect(root.querySelectorAll(".skeleton")).toHaveLength(4);
    expect(root.lastElementChild?.getAttribute("aria-label")).toBe("Notifications alt+T");
    expect(root.lastElementChild?.childNodes).toHaveLength(0);
  });

  it("styles every class of that view in the boot stylesheet, without inline styles", () => {
    const css = readFileSync(resolve(__dirname, "../public/boot.css"), "utf8");
    const root = staticRoot();
    const classes = new Set(
      [...root.querySelectorAll("[class]")].flatMap((node) => [...node.classList]),
    );
    for (const name of classes) expect(css).toContain(`.${name} {`);
    expect(root.querySelector("[style]")).toBeNull();
  });
});
