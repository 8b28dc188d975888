import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CaseListRows,
  ESTIMATED_ROW_PX,
  FULL_LIST_LIMIT,
  MIN_WINDOW,
  OVERSCAN,
  rowWindow,
  type CaseListRow,
} from "./CaseListRows";

describe("rowWindow", () => {
  const big = 10_000;
  it.each([
    // count, top, height, rowPx, expected
    ["a short list renders every row", FULL_LIST_LIMIT, 50_000, 600, 60, { start: 0, end: FULL_LIST_LIMIT }],
    ["before any layout, the first rows render", big, 0, 0, 60, { start: 0, end: MIN_WINDOW }],
    ["at the top, the visible rows and the overscan below", big, 0, 1200, 60, { start: 0, end: 20 + OVERSCAN }],
    ["the list further down the page: only its visible part counts", big, -900, 1200, 60, { start: 0, end: MIN_WINDOW }],
    ["in the middle, overscan on both sides", big, 300_000, 1200, 60, { start: 5000 - OVERSCAN, end: 5020 + OVERSCAN }],
    ["scrolled past the end (a list that shrank), the last rows", 500, 100_000, 1200, 60, { start: 500 - MIN_WINDOW, end: 500 }],
    ["an unusable row height falls back to the estimate", big, 100 * ESTIMATED_ROW_PX, 0, Number.NaN, { start: 100 - OVERSCAN, end: 100 - OVERSCAN + MIN_WINDOW }],
    ["an empty list renders nothing", 0, 0, 600, 60, { start: 0, end: 0 }],
  ])("%s", (_, count, top, height, rowPx, expected) => {
    expect(rowWindow(count, top, height, rowPx)).toEqual(expected);
  });

  it("always covers the rows in view", () => {
    for (const top of [-300, 0, 37, 1234, 49_000, 299_999, 599_000]) {
      const { start, end } = rowWindow(big, top, 900, 60);
      const firstVisible = Math.floor(Math.max(0, top) / 60);
      const lastVisible = Math.min(big - 1, Math.floor((top + 900) / 60));
      expect(start).toBeLessThanOrEqual(firstVisible);
      expect(end).toBeGreaterThan(lastVisible);
    }
  });
});

function makeRows(count: number): CaseListRow[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `c${i + 1}`,
    title: `Case ${i + 1}`,
    record: { firstName: "Sam", lastName: `Lee ${i + 1}` },
    city: "Riverside",
    province: "ON",
    assignedToName: null,
    status: "need_more_info",
    priority: i % 2 ? "urgent" : "normal",
    openedAt: "2025-03-01T10:00:00Z",
  }));
}

const manyRows = makeRows(10_000);

function renderRows(rows: CaseListRow[], selectedId: string | null = null, openingId: string | null = null) {
  const props = { rows, hrefFor: (id: string) => `/dashboard/cases/${id}`, onOpen: vi.fn() };
  const view = render(<CaseListRows {...props} selectedId={selectedId} openingId={openingId} />);
  return {
    ...view,
    select: (id: string | null, opening: string | null = null) =>
      view.rerender(<CaseListRows {...props} selectedId={id} openingId={opening} />),
  };
}

const list = () => screen.getByRole("list", { name: "Cases" });
const items = () => within(list()).getAllByRole("listitem");
const titles = () => items().map((item) => item.querySelector(".case-row-title")?.textContent);
// The rows in view (one more when the top cuts a row) and the overscan on both sides.
const windowBound = () => Math.max(MIN_WINDOW, Math.ceil(window.innerHeight / ESTIMATED_ROW_PX) + 1 + 2 * OVERSCAN);
const selectedItem = () => screen.getByRole("link", { current: true }).closest("li")!;

let revealed: Element[];
beforeEach(() => {
  revealed = [];
  // jsdom lays nothing out: record what the list asks to bring into view.
  Element.prototype.scrollIntoView = function (this: Element) {
    revealed.push(this);
  };
});
afterEach(() => {
  delete (Element.prototype as Partial<Element>).scrollIntoView;
});

describe("CaseListRows", () => {
  it("renders a short list whole, without set positions or padding", () => {
    renderRows(makeRows(3), "c2");
    expect(titles()).toEqual(["Case 1", "Case 2", "Case 3"]);
    expect(items()[0]).not.toHaveAttribute("aria-setsize");
    expect(list().style.paddingTop).toBe("");
    expect(selectedItem()).toHaveClass("case-row selected");
    expect(revealed).toEqual([selectedItem()]);
  });

  it("renders only a window of a 10,000-row list, with its place in the set and the full height", () => {
    renderRows(manyRows);
    const rendered = items();
    const visible = Math.ceil(window.innerHeight / ESTIMATED_ROW_PX);
    expect(rendered.length).toBeGreaterThanOrEqual(visible);
    expect(rendered.length).toBeLessThanOrEqual(windowBound());
    expect(rendered[0]).toHaveAttribute("aria-posinset", "1");
    expect(rendered[0]).toHaveAttribute("aria-setsize", "10000");
    expect(rendered.at(-1)).toHaveAttribute("aria-posinset", String(rendered.length));
    expect(within(rendered[0]).getByRole("link")).toHaveAttribute("href", "/dashboard/cases/c1");
    expect(list().style.paddingTop).toBe("0px");
    expect(list().style.paddingBottom).toBe(`${(10_000 - rendered.length) * ESTIMATED_ROW_PX}px`);
  });

  it.each([
    ["a keyboard step far down the list", null, "c5000", 5000],
    ["a return to the list with a late case selected", "c9999", "c9999", 9999],
    ["a step back to the top", "c5000", "c1", 1],
  ])("brings the selected row into the window and into view: %s", (_, first, next, position) => {
    const view = renderRows(manyRows, first);
    if (next !== first) view.select(next);
    const item = selectedItem();
    expect(item).toHaveAttribute("aria-posinset", String(position));
    expect(item.querySelector(".case-row-title")?.textContent).toBe(`Case ${position}`);
    expect(revealed.at(-1)).toBe(item);
    const positions = items().map((li) => Number(li.getAttribute("aria-posinset")));
    expect(positions).toEqual(positions.map((_, i) => positions[0] + i));
    expect(list().style.paddingTop).toBe(`${(positions[0] - 1) * ESTIMATED_ROW_PX}px`);
    expect(positions.length).toBeLessThanOrEqual(windowBound());
  });

  it("shows the opening state on a windowed row", () => {
    const view = renderRows(manyRows);
    view.select("c5000", "c5000");
    const item = selectedItem();
    expect(item).toHaveAttribute("aria-busy", "true");
    expect(within(item).getByText("Opening")).toBeInTheDocument();
  });

  it("follows the page as it scrolls", () => {
    renderRows(manyRows);
    vi.spyOn(list(), "getBoundingClientRect").mockReturnValue(DOMRect.fromRect({ x: 0, y: -3000 * ESTIMATED_ROW_PX, width: 800, height: 600_000 }));
    act(() => {
      fireEvent.scroll(window);
    });
    const positions = items().map((li) => Number(li.getAttribute("aria-posinset")));
    expect(positions[0]).toBe(3001 - OVERSCAN);
    expect(positions).toContain(3001 + Math.floor(window.innerHeight / ESTIMATED_ROW_PX));
    expect(list().style.paddingTop).toBe(`${(3000 - OVERSCAN) * ESTIMATED_ROW_PX}px`);
  });
});
