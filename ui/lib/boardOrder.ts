// The case board's ordering rules, as plain functions: which column a case
// sits in, the order J and K walk, what the board shows for a pair of load
// states, and a status change applied to a list of cases.
//
//   const ordered = boardOrder(items); // column by column, list order within
//   const next = stepSelection(ordered, selectedId, 1);

import { caseStatuses, normalizeCaseStatus, type CaseStatus } from "./vocabulary";

/** Items sorted by the column of their status, keeping their order within a column. */
export function boardOrder<T extends { status: string }>(items: readonly T[]): T[] {
  return columnsInOrder(boardColumns(items));
}

/** One list per status column (every column present, empty ones too), in the items' order. */
export function boardColumns<T extends { status: string }>(items: readonly T[]): Map<CaseStatus, T[]> {
  const byStatus = new Map<CaseStatus, T[]>(caseStatuses.map((status) => [status.value, []]));
  for (const item of items) byStatus.get(normalizeCaseStatus(item.status))?.push(item);
  return byStatus;
}

/** The cards of `boardColumns` column by column: the same order as `boardOrder` of their items. */
export function columnsInOrder<T>(columns: ReadonlyMap<CaseStatus, readonly T[]>): T[] {
  return caseStatuses.flatMap((status) => columns.get(status.value) ?? []);
}

/**
 * The id J (+1) or K (-1) selects in `ordered`: the neighbour of the
 * selection, held at both ends; with no selection on the board, the first
 * (J) or the last (K). Null for an empty board.
 */
export function stepSelection(
  ordered: readonly { id: string }[],
  selectedId: string | null,
  direction: 1 | -1,
): string | null {
  if (ordered.length === 0) return null;
  const index = ordered.findIndex((item) => item.id === selectedId);
  const next =
    index < 0 ? (direction === 1 ? 0 : ordered.length - 1) : Math.min(Math.max(index + direction, 0), ordered.length - 1);
  return ordered[next].id;
}

export type BoardMode = "loading" | "error" | "unfilterable" | "empty" | "ready";

/** The state of one of the board's two loads, as far as the mode needs it. */
export type BoardLoad = "loading" | "error" | { count: number; unfilterable?: boolean };

/** What the board shows: the search's state while searching, else the case list's. */
export function boardMode(searching: boolean, search: BoardLoad, cases: BoardLoad): BoardMode {
  const load = searching ? search : cases;
  if (load === "loading" || load === "error") return load;
  if (!searching && load.unfilterable) return "unfilterable";
  return load.count === 0 ? "empty" : "ready";
}

/** `items` with the case `caseId` given `status`; the others are the same objects. */
export function withStatus<T extends { id: string; status: string }>(items: readonly T[], caseId: string, status: string): T[] {
  return items.map((item) => (item.id === caseId ? { ...item, status } : item));
}
