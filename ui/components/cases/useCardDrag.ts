// The board's pointer drag of a card between status columns, as a small
// state machine: pressed (not yet moved far enough), dragging (ghost follows
// the pointer, the column under it is highlighted and announced, the area
// scrolls near its edges), and released (a drop on another column changes
// the status; a press that never became a drag is a plain selection). The
// click that ends a drag is swallowed so it does not select twice.
//
// What a drag shows (the dragged card, the highlighted column, the ghost and
// the announcement) lives in a small store of its own rather than in the
// board's state: the parts that show it subscribe to the piece they need, so
// a drag re-renders the columns and the card it touches, never the board.
//
//   const drag = useCardDrag({ areaRef, findItem, onSelect, onDrop });
//   <div ref={areaRef} {...drag.areaHandlers}>…</div>
//   const highlighted = useDragView(drag.view, (shown) => shown.highlightColumn === status);

import { useCallback, useRef, useState, useSyncExternalStore, type PointerEvent as ReactPointerEvent, type RefObject } from "react";
import { columnAt, edgeScroll, ghostTransform, passedDragThreshold, type Point } from "../../lib/boardGeometry";
import { caseStatusLabel, normalizeCaseStatus, type CaseStatus } from "../../lib/vocabulary";

interface DragState {
  caseId: string;
  pointerId: number;
  origin: Point;
  point: Point;
  active: boolean;
  column: CaseStatus | null;
  /** Whether the announcement names the current column yet. */
  announced: boolean;
  /**
   * Where the columns were when last measured: they move only when the area
   * scrolls, so a pointer move does not force a layout to find its column.
   */
  boxes: ColumnBoxes | null;
  areaBox: DOMRect | null;
}

export interface CardDragOptions<T> {
  /** The scrolling column area; columns inside it carry `data-column`. */
  areaRef: RefObject<HTMLDivElement | null>;
  findItem: (caseId: string) => T | undefined;
  onSelect: (caseId: string) => void;
  /** A drag released over a column (its own included: the caller decides whether that changes anything). */
  onDrop: (item: T, column: CaseStatus) => void;
}

/** What the drag shows at this moment. */
export interface DragShown {
  draggedId: string | null;
  /** The column the dragged card sits in. */
  draggedFrom: CaseStatus | null;
  highlightColumn: CaseStatus | null;
  announcement: string;
}

const NOTHING_SHOWN: DragShown = { draggedId: null, draggedFrom: null, highlightColumn: null, announcement: "" };

/** A subscribable view of what the drag shows; one per board, stable for its life. */
export interface DragView {
  get: () => DragShown;
  subscribe: (listener: () => void) => () => void;
}

class DragStore implements DragView {
  private shown = NOTHING_SHOWN;
  private readonly listeners = new Set<() => void>();

  get = (): DragShown => this.shown;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Changes what is shown; listeners hear of it only when something differs. */
  set(patch: Partial<DragShown>): void {
    const next = { ...this.shown, ...patch };
    const keys = Object.keys(next) as (keyof DragShown)[];
    if (keys.every((key) => next[key] === this.shown[key])) return;
    this.shown = next;
    for (const listener of this.listeners) listener();
  }
}

/** One piece of what the drag shows; the caller re-renders only when that piece changes. */
export function useDragView<T extends string | boolean | null>(view: DragView, pick: (shown: DragShown) => T): T {
  return useSyncExternalStore(view.subscribe, () => pick(view.get()));
}

type ColumnBoxes = { key: CaseStatus | null; box: DOMRect }[];

function columnBoxes(area: HTMLElement | null): ColumnBoxes {
  if (!area) return [];
  return Array.from(area.querySelectorAll<HTMLElement>("[data-column]"), (node) => ({
    key: (node.dataset.column ?? null) as CaseStatus | null,
    box: node.getBoundingClientRect(),
  }));
}

export function useCardDrag<T extends { reference: string; status: string }>({
  areaRef,
  findItem,
  onSelect,
  onDrop,
}: CardDragOptions<T>) {
  const [store] = useState(() => new DragStore());
  const dragRef = useRef<DragState | null>(null);
  const ghostRef = useRef<HTMLDivElement>(null);
  const swallowClickRef = useRef(false);
  const latest = useRef({ findItem, onSelect, onDrop });
  latest.current = { findItem, onSelect, onDrop };

  const endDrag = () => {
    dragRef.current = null;
    store.set(NOTHING_SHOWN);
  };

  const onCardPointerDown = useCallback((event: ReactPointerEvent<HTMLButtonElement>, caseId: string) => {
    if (event.button !== 0) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    const point = { x: event.clientX, y: event.clientY };
    dragRef.current = { caseId, pointerId: event.pointerId, origin: point, point, active: false, column: null, announced: false, boxes: null, areaBox: null };
  }, []);

  const onCardClick = useCallback((caseId: string) => {
    if (swallowClickRef.current) {
      swallowClickRef.current = false;
      return;
    }
    latest.current.onSelect(caseId);
  }, []);

  const onPointerMove = (event: ReactPointerEvent<HTMLDivElement>) => {
    const drag = dragRef.current;
    if (!drag || drag.pointerId !== event.pointerId) return;
    drag.point = { x: event.clientX, y: event.clientY };
    if (!drag.active) {
      if (!passedDragThreshold(drag.origin, drag.point)) return;
      drag.active = true;
      const status = latest.current.findItem(drag.caseId)?.status;
      store.set({ draggedId: drag.caseId, draggedFrom: status === undefined ? null : normalizeCaseStatus(status) });
    }
    if (ghostRef.current) ghostRef.current.style.transform = ghostTransform(drag.point);
    const area = areaRef.current;
    drag.boxes ??= columnBoxes(area);
    const column = columnAt(drag.boxes, drag.point.x, drag.point.y);
    if (area) {
      drag.areaBox ??= area.getBoundingClientRect();
      const step = edgeScroll(drag.point.x, drag.areaBox);
      if (step !== 0) {
        area.scrollLeft += step;
        drag.boxes = null;
      }
    }
    if (column === drag.column && drag.announced) return;
    drag.column = column;
    drag.announced = true;
    const reference = latest.current.findItem(drag.caseId)?.reference ?? "";
    store.set({
      highlightColumn: column,
      announcement: `Moving ${reference}.${column ? ` Over ${caseStatusLabel(column)}.` : ""}`,
    });
  };

  const onPointerUp = (event: ReactPointerEvent<HTMLDivElement>) => {
    const drag = dragRef.current;
    if (!drag || drag.pointerId !== event.pointerId) return;
    const { caseId, active } = drag;
    const column = active ? columnAt(columnBoxes(areaRef.current), event.clientX, event.clientY) : null;
    endDrag();
    if (!active) {
      latest.current.onSelect(caseId);
      return;
    }
    swallowClickRef.current = true;
    if (!column) return;
    latest.current.onSelect(caseId);
    const item = latest.current.findItem(caseId);
    if (item) latest.current.onDrop(item, column);
  };

  const onPointerCancel = (event: ReactPointerEvent<HTMLDivElement>) => {
    if (dragRef.current?.pointerId === event.pointerId) endDrag();
  };

  /** Where the ghost starts when it first renders; later moves set its transform directly. */
  const ghostStart = useCallback(() => ghostTransform(dragRef.current?.point ?? { x: 0, y: 0 }), []);

  return {
    view: store as DragView,
    ghostRef,
    ghostStart,
    findItem: useCallback((caseId: string) => latest.current.findItem(caseId), []),
    onCardPointerDown,
    onCardClick,
    areaHandlers: { onPointerMove, onPointerUp, onPointerCancel },
  };
}
