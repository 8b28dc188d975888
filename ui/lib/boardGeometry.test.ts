import { describe, expect, it } from "vitest";
import {
  columnAt,
  edgeScroll,
  EDGE_ZONE_PX,
  ghostTransform,
  hiddenColumnCount,
  passedDragThreshold,
  SCROLL_STEP_PX,
} from "./boardGeometry";

describe("passedDragThreshold", () => {
  it.each([
    ["5 px sideways is still a press", { x: 5, y: 0 }, false],
    ["6 px sideways is a drag", { x: 6, y: 0 }, true],
    ["a 3-4-5 diagonal is a press", { x: 3, y: 4 }, false],
    ["a diagonal of about 6.4 px is a drag", { x: -4, y: -5 }, true],
  ])("%s", (_name, delta, expected) => {
    expect(passedDragThreshold({ x: 100, y: 100 }, { x: 100 + delta.x, y: 100 + delta.y })).toBe(expected);
  });
});

describe("columnAt", () => {
  const box = (left: number) => ({ left, right: left + 90, top: 0, bottom: 500 });
  const columns = [
    { key: "call", box: box(0) },
    { key: "review", box: box(100) },
  ];
  it.each([
    ["inside the first column", 45, 100, "call"],
    ["on a column's right edge", 90, 100, "call"],
    ["on a column's left edge", 100, 0, "review"],
    ["in the gap between columns", 95, 100, null],
    ["below the columns", 45, 501, null],
    ["right of every column", 400, 100, null],
  ])("%s", (_name, x, y, expected) => {
    expect(columnAt(columns, x, y)).toBe(expected);
  });
});

describe("edgeScroll", () => {
  const area = { left: 100, right: 1100 };
  it.each([
    ["near the left edge scrolls left", area.left + EDGE_ZONE_PX - 1, -SCROLL_STEP_PX],
    ["at the edge of the left zone stays", area.left + EDGE_ZONE_PX, 0],
    ["in the middle stays", 600, 0],
    ["near the right edge scrolls right", area.right - EDGE_ZONE_PX + 1, SCROLL_STEP_PX],
    ["outside on the left scrolls left", 0, -SCROLL_STEP_PX],
  ])("%s", (_name, x, expected) => {
    expect(edgeScroll(x, area)).toBe(expected);
  });
});

describe("hiddenColumnCount", () => {
  it.each([
    ["all columns inside", [300, 600, 1000], 0],
    ["a column within the 4 px slack is not hidden", [1004], 0],
    ["a column past the slack is hidden", [1005], 1],
    ["counts every column past the edge", [900, 1200, 1500], 2],
  ])("%s", (_name, rights, expected) => {
    expect(hiddenColumnCount(1000, rights)).toBe(expected);
  });
});

it("places the drag ghost just below and right of the pointer", () => {
  expect(ghostTransform({ x: 10, y: 20 })).toBe("translate(22px, 32px)");
});
