// The case board's geometry during a drag, as plain functions over rectangles
// and points: when a press becomes a drag, which column lies under the
// pointer, how far the column area scrolls near its edges, and how many
// columns are cut off on the right.
//
//   const column = columnAt(columnRects, event.clientX, event.clientY);

export const DRAG_THRESHOLD_PX = 6;
export const POINTER_OFFSET_PX = 12;
export const EDGE_ZONE_PX = 56;
export const SCROLL_STEP_PX = 18;
/** A column counts as hidden once it reaches this far past the area's right edge. */
export const HIDDEN_SLACK_PX = 4;

export interface Point {
  x: number;
  y: number;
}

export interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/** True once the pointer is at least the threshold away from where it was pressed. */
export function passedDragThreshold(origin: Point, point: Point): boolean {
  return Math.hypot(point.x - origin.x, point.y - origin.y) >= DRAG_THRESHOLD_PX;
}

/** The key of the first column whose box holds the point (edges included), or null. */
export function columnAt<K>(columns: Iterable<{ key: K; box: Box }>, x: number, y: number): K | null {
  for (const { key, box } of columns) {
    if (x >= box.left && x <= box.right && y >= box.top && y <= box.bottom) return key;
  }
  return null;
}

/** How far to scroll the column area sideways for a pointer at `x`: left near its left edge, right near its right edge. */
export function edgeScroll(x: number, area: { left: number; right: number }): number {
  if (x < area.left + EDGE_ZONE_PX) return -SCROLL_STEP_PX;
  if (x > area.right - EDGE_ZONE_PX) return SCROLL_STEP_PX;
  return 0;
}

/** The number of columns whose right edge lies past the area's right edge (beyond the slack). */
export function hiddenColumnCount(areaRight: number, columnRights: Iterable<number>): number {
  let hidden = 0;
  for (const right of columnRights) if (right > areaRight + HIDDEN_SLACK_PX) hidden += 1;
  return hidden;
}

/** The drag ghost's transform for a pointer at `point`: just below and right of it. */
export function ghostTransform(point: Point): string {
  return `translate(${point.x + POINTER_OFFSET_PX}px, ${point.y + POINTER_OFFSET_PX}px)`;
}
