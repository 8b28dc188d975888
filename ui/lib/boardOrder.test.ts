import { describe, expect, it } from "vitest";
import { boardColumns, boardMode, boardOrder, columnsInOrder, stepSelection, withStatus, type BoardLoad } from "./boardOrder";

const cards = (...statuses: string[]) => statuses.map((status, i) => ({ id: String(i + 1), status }));
const ids = (items: readonly { id: string }[]) => items.map((item) => item.id);

describe("boardOrder", () => {
  it.each([
    ["orders items by column, keeping their order within a column (legacy words read as their column)", cards("closed", "call", "open", "in_progress"), ["3", "2", "4", "1"]],
    ["keeps list order inside one column", cards("review", "review", "review"), ["1", "2", "3"]],
    ["puts an unknown status in the first column", cards("hold", "mystery"), ["2", "1"]],
    ["leaves an empty board empty", cards(), []],
  ])("%s", (_name, items, expected) => {
    expect(ids(boardOrder(items))).toEqual(expected);
    // The board walks its columns as built, without sorting again.
    expect(ids(columnsInOrder(boardColumns(items)))).toEqual(expected);
  });
});

describe("boardColumns", () => {
  it("has every column, empty ones too, and each card in the column of its normalised status", () => {
    const columns = boardColumns(cards("waiting_on_constituent", "call", "waiting_on_client"));
    expect(columns.size).toBe(9);
    expect(ids(columns.get("waiting_on_client")!)).toEqual(["1", "3"]);
    expect(ids(columns.get("call")!)).toEqual(["2"]);
    expect(columns.get("closed")).toEqual([]);
  });
});

describe("stepSelection", () => {
  const ordered = cards("a", "b", "c");
  it.each([
    ["J moves to the next card", "1", 1, "2"],
    ["K moves to the previous card", "2", -1, "1"],
    ["J stays on the last card", "3", 1, "3"],
    ["K stays on the first card", "1", -1, "1"],
    ["J with a selection off the board takes the first", "gone", 1, "1"],
    ["K with a selection off the board takes the last", "gone", -1, "3"],
    ["J with no selection takes the first", null, 1, "1"],
  ] as const)("%s", (_name, selected, direction, expected) => {
    expect(stepSelection(ordered, selected, direction)).toBe(expected);
  });

  it("selects nothing on an empty board", () => {
    expect(stepSelection([], "1", 1)).toBeNull();
  });
});

describe("boardMode", () => {
  const ready = (count: number, unfilterable = false): BoardLoad => ({ count, unfilterable });
  it.each([
    ["cases loading", false, "loading", "loading", "loading"],
    ["cases failed", false, ready(1), "error", "error"],
    ["an unfilterable answer, even with cases", false, "loading", ready(3, true), "unfilterable"],
    ["no cases", false, "error", ready(0), "empty"],
    ["cases", false, "error", ready(2), "ready"],
    ["search loading while the cases are ready", true, "loading", ready(2), "loading"],
    ["search failed while the cases are ready", true, "error", ready(2), "error"],
    ["no hits", true, ready(0), ready(2), "empty"],
    ["hits, whatever the unfilterable cases say", true, ready(1), ready(0, true), "ready"],
  ] as const)("%s", (_name, searching, search, casesLoad, expected) => {
    expect(boardMode(searching, search, casesLoad)).toBe(expected);
  });
});

describe("withStatus", () => {
  it("changes only the named case and keeps the others as they were", () => {
    const items = cards("call", "hold");
    const changed = withStatus(items, "2", "closed");
    expect(changed.map((item) => item.status)).toEqual(["call", "closed"]);
    expect(changed[0]).toBe(items[0]);
    expect(items[1].status).toBe("hold");
  });
});
