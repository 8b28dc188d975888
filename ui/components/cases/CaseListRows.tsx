// Rows of the case list: title, constituent and assignee line, status and
// priority, and the case's age. The selected row follows the case browser
// and is kept in view.
//
// A long list renders only the rows in and near the visible part of the page
// (the window scrolls, not the list): an office with thousands of cases would
// otherwise build every row before the first frame. The rows skipped above
// and below are stood in for by the list's own padding, sized from the
// measured row height, so the page keeps its full scroll height.

import { LoaderCircle } from "lucide-react";
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { renderWindow, type RenderWindow } from "../../lib/renderWindow";
import {
  caseStatusLabel,
  caseStatusTone,
  constituentDisplayName,
  formatDate,
  formatRelativeTime,
  priorityTone,
  toneStyle,
  type ConstituentNameFields,
} from "../../lib/vocabulary";

/** Lists up to this many rows render every row. */
export const FULL_LIST_LIMIT = 200;
/** Rows rendered before any layout is known (and at least ever). */
export const MIN_WINDOW = 30;
/** Rows kept rendered above and below the visible part. */
export const OVERSCAN = 10;
/** Height of one row with its divider, until rendered rows are measured. */
export const ESTIMATED_ROW_PX = 60;

export type RowWindow = RenderWindow;

/**
 * The slice of `count` rows to render when the part of the list in view runs
 * from `top` pixels below the list's top edge (negative while the list starts
 * further down the page) for `height` pixels, with rows of about `rowPx`
 * each: the visible rows plus the overscan on both sides, never fewer than
 * the minimum window. Short lists render whole.
 */
export function rowWindow(count: number, top: number, height: number, rowPx: number): RowWindow {
  if (count <= FULL_LIST_LIMIT) return { start: 0, end: count };
  const px = Number.isFinite(rowPx) && rowPx > 0 ? rowPx : ESTIMATED_ROW_PX;
  const viewTop = Number.isFinite(top) ? Math.max(0, top) : 0;
  const viewBottom = Math.max(viewTop, (Number.isFinite(top) ? top : 0) + (Number.isFinite(height) ? Math.max(0, height) : 0));
  const first = Math.min(count, Math.floor(viewTop / px));
  const last = Math.min(count, Math.ceil(viewBottom / px));
  return renderWindow(count, first, last, { overscan: OVERSCAN, minimum: MIN_WINDOW });
}

export interface CaseListRow {
  id: string;
  title: string;
  record: ConstituentNameFields;
  city: string | null;
  province: string | null;
  assignedToName: string | null;
  status: string;
  priority: string;
  openedAt: string | null;
}

function capitalise(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function priorityText(priority: string): string {
  return capitalise(priority.replace("_", " "));
}

export function rowDetails(row: CaseListRow): string {
  const place = [row.city, row.province].filter(Boolean).join(", ");
  return [constituentDisplayName(row.record), place, row.assignedToName ? `Assigned to ${row.assignedToName}` : ""]
    .filter(Boolean)
    .join(" · ");
}

export interface CaseListRowsProps {
  rows: CaseListRow[];
  selectedId: string | null;
  openingId: string | null;
  hrefFor: (id: string) => string;
  onOpen: (id: string) => void;
}

export function CaseListRows({ rows, selectedId, openingId, hrefFor, onOpen }: CaseListRowsProps) {
  const listRef = useRef<HTMLUListElement>(null);
  const count = rows.length;
  const windowed = count > FULL_LIST_LIMIT;
  const [rowPx, setRowPx] = useState(ESTIMATED_ROW_PX);
  // The part of the list last seen in view; the window is derived from it at
  // every render, so it always fits the current rows.
  const viewRef = useRef({ top: 0, height: typeof window === "undefined" ? 0 : window.innerHeight });
  const [, setShown] = useState<RowWindow>({ start: 0, end: 0 });
  const { start, end } = rowWindow(count, viewRef.current.top, viewRef.current.height, rowPx);

  const recompute = useCallback(() => {
    const list = listRef.current;
    if (!list) return;
    const rect = list.getBoundingClientRect();
    viewRef.current = { top: -rect.top, height: window.innerHeight };
    const next = rowWindow(count, -rect.top, window.innerHeight, rowPx);
    setShown((prev) => (prev.start === next.start && prev.end === next.end ? prev : next));
  }, [count, rowPx]);

  // Every row has the same layout; the spacing of the rendered ones sizes the padding.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- measures after every render; it sets only on a real change
  useLayoutEffect(() => {
    if (!windowed) return;
    const rendered = listRef.current?.children;
    if (!rendered || rendered.length < 2) return;
    const first = rendered[0].getBoundingClientRect();
    const last = rendered[rendered.length - 1].getBoundingClientRect();
    const measured = (last.top - first.top) / (rendered.length - 1);
    if (measured > 0 && Math.abs(measured - rowPx) > 0.5) setRowPx(measured);
  });

  useEffect(() => {
    if (!windowed) return;
    recompute();
    // Captured, so a scrolling ancestor other than the page is followed too.
    window.addEventListener("scroll", recompute, { passive: true, capture: true });
    window.addEventListener("resize", recompute);
    return () => {
      window.removeEventListener("scroll", recompute, { capture: true });
      window.removeEventListener("resize", recompute);
    };
  }, [windowed, recompute]);

  // The selected row is brought into view whenever the selection moves. One
  // outside the rendered slice (a keyboard step past it, or a return to the
  // list) first moves the window onto it; once rendered it is scrolled to.
  const pendingRevealRef = useRef<string | null>(null);
  useLayoutEffect(() => {
    pendingRevealRef.current = selectedId;
  }, [selectedId]);
  const selectedIndex = selectedId === null ? -1 : rows.findIndex((row) => row.id === selectedId);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- runs after every render until the pending row is revealed, then stops
  useLayoutEffect(() => {
    if (pendingRevealRef.current === null) return;
    if (selectedIndex < 0) {
      pendingRevealRef.current = null;
      return;
    }
    if (selectedIndex < start || selectedIndex >= end) {
      const height = viewRef.current.height;
      viewRef.current = { top: selectedIndex * rowPx - height / 3, height };
      // A fresh value: the render must happen even if the slice looks unchanged.
      setShown({ ...rowWindow(count, viewRef.current.top, height, rowPx) });
      return;
    }
    pendingRevealRef.current = null;
    listRef.current?.querySelector<HTMLElement>(":scope > .case-row.selected")?.scrollIntoView?.({ block: "nearest" });
  });

  return (
    <ul
      ref={listRef}
      aria-label="Cases"
      className="case-rows"
      style={windowed ? { paddingTop: start * rowPx, paddingBottom: (count - end) * rowPx } : undefined}
    >
      {rows.slice(start, end).map((row, offset) => (
        <CaseRow
          key={row.id}
          row={row}
          selected={row.id === selectedId}
          opening={row.id === openingId}
          href={hrefFor(row.id)}
          onOpen={onOpen}
          setSize={windowed ? count : undefined}
          position={windowed ? start + offset + 1 : undefined}
        />
      ))}
    </ul>
  );
}

interface CaseRowProps {
  row: CaseListRow;
  selected: boolean;
  opening: boolean;
  href: string;
  onOpen: (id: string) => void;
  /** Place in the whole list, given when only part of it is rendered. */
  setSize?: number;
  position?: number;
}

// Memoised: scrolling re-renders the list with the same props for every row
// still in the window, so only the rows coming into it are built.
const CaseRow = memo(function CaseRow({ row, selected, opening, href, onOpen, setSize, position }: CaseRowProps) {
  return (
    <li
      className={selected ? "case-row selected" : "case-row"}
      aria-busy={opening || undefined}
      aria-setsize={setSize}
      aria-posinset={position}
    >
      <a
        href={href}
        className="case-row-link"
        aria-current={selected ? "true" : undefined}
        onClick={(event) => {
          event.preventDefault();
          onOpen(row.id);
        }}
      >
        <span className="case-row-main">
          <span className="case-row-title" style={{ viewTransitionName: selected ? "case-title" : undefined }}>
            {row.title}
          </span>
          <span className="case-row-details">{rowDetails(row)}</span>
        </span>
        <span className="case-row-status">
          <span className="chip" style={toneStyle(caseStatusTone(row.status))}>
            {caseStatusLabel(row.status)}
          </span>
        </span>
        <span className="case-row-priority">
          {row.priority === "urgent" || row.priority === "high" ? (
            <span className="chip" style={toneStyle(priorityTone(row.priority))}>
              {capitalise(row.priority)}
            </span>
          ) : (
            priorityText(row.priority)
          )}
        </span>
        <span className="case-row-time">
          {opening ? (
            <span className="opening">
              <LoaderCircle size={12} aria-hidden="true" className="spin" />
              Opening
            </span>
          ) : row.openedAt ? (
            <time dateTime={row.openedAt} title={`Opened ${formatDate(row.openedAt)}`}>
              {formatRelativeTime(row.openedAt)}
            </time>
          ) : (
            "—"
          )}
        </span>
      </a>
    </li>
  );
});
