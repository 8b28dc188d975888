import { describe, expect, it } from "vitest";
import { cardWindow, INITIAL_WINDOW } from "./BoardColumn";

describe("cardWindow", () => {
  it.each([
    // count, scrollTop, viewport, cardPx, expected
    ["a short column renders every card", 12, 0, 600, 100, { start: 0, end: 12 }],
    ["before any layout, the first cards render", 5000, 0, 0, 120, { start: 0, end: INITIAL_WINDOW }],
    ["at the top, the visible cards and the overscan below", 5000, 0, 3000, 100, { start: 0, end: 38 }],
    ["in the middle, overscan on both sides", 5000, 100_000, 3000, 100, { start: 992, end: 1038 }],
    ["past the end (a column that shrank), the last cards", 40, 100_000, 600, 100, { start: 40 - INITIAL_WINDOW, end: 40 }],
    ["a negative scroll (overscroll) reads as the top", 5000, -50, 600, 100, { start: 0, end: 6 + 8 }],
    ["an empty column renders nothing", 0, 0, 600, 100, { start: 0, end: 0 }],
  ])("%s", (_, count, scrollTop, viewport, cardPx, expected) => {
    expect(cardWindow(count, scrollTop, viewport, cardPx)).toEqual(expected);
  });

  it("always covers the visible cards", () => {
    for (const scrollTop of [0, 37, 1234, 49_000, 99_999]) {
      const { start, end } = cardWindow(1000, scrollTop, 700, 100);
      const firstVisible = Math.floor(scrollTop / 100);
      const lastVisible = Math.min(999, Math.floor((scrollTop + 700) / 100));
      expect(start).toBeLessThanOrEqual(firstVisible);
      expect(end).toBeGreaterThan(Math.min(lastVisible, 999));
    }
  });
});
