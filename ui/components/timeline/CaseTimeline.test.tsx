import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { TimelineEntry } from "../../lib/timeline";
import { CaseTimeline } from "./CaseTimeline";

const entries: TimelineEntry[] = [
  {
    kind: "note",
    id: "n1",
    at: "2025-03-14T10:00:00Z",
    author: "Dana",
    body: "First line\nsecond line",
  },
  {
    kind: "call",
    id: "c1",
    at: "2025-03-14T11:00:00Z",
    author: "Dana",
    counterpart: "Sam",
    body: "Rang back",
  },
  {
    kind: "note",
    id: "n2",
    at: "2025-03-15T09:00:00Z",
    author: "You",
    body: "Draft",
    pending: true,
  },
];

describe("CaseTimeline", () => {
  it("offers only the kinds present and filters by the chosen one", async () => {
    render(<CaseTimeline entries={entries} />);
    const filters = screen.getByRole("group", { name: "Filter activity" });
    expect(
      within(filters)
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual(["All3", "Calls1", "Notes2"]);
    expect(within(filters).getByRole("button", { name: "All3" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    await userEvent.click(within(filters).getByRole("button", { name: "Calls1" }));
    expect(screen.getByText("Dana logged a call with Sam")).toBeInTheDocument();
    expect(screen.queryByText("Dana added an internal note")).not.toBeInTheDocument();
  });

  it("shows a pending entry as saving, dimmed, and keeps line breaks of bodies", () => {
    render(<CaseTimeline entries={entries} showFilters={false} />);
    expect(screen.queryByRole("group", { name: "Filter activity" })).not.toBeInTheDocument();
    const pending = screen.getByText("You added an internal note").closest("li");
    expect(pending).toHaveClass("timeline-pending");
    expect(within(pending!).getByText("Saving…")).toBeInTheDocument();
    expect(screen.getByText("First line\nsecond line", { normalizer: (text) => text })).toHaveClass(
      "timeline-note-paper",
    );
  });

  it("shows the empty texts when there is nothing", () => {
    render(<CaseTimeline entries={[]} emptyTitle="Nothing here" />);
    expect(screen.getByText("Nothing here")).toBeInTheDocument();
    expect(
      screen.getByText("Calls, emails, notes, and status changes will show up here."),
    ).toBeInTheDocument();
  });
});
