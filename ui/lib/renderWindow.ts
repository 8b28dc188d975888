// The slice of a long list worth rendering: the items in view widened by an
// overscan on both sides, and never narrower than a minimum (so the first
// paint, before anything is measured, still fills the screen). Used by the
// board's columns and by the case list.
//
//   renderWindow(10_000, 120, 135, { overscan: 10, minimum: 30 }) // { start: 110, end: 145 }

export interface RenderWindow {
  start: number;
  end: number;
}

/**
 * Widens the items `first` (inclusive) to `last` (exclusive) in view, out of
 * `count`, by `overscan` on each side and to at least `minimum` items,
 * staying within the list.
 */
export function renderWindow(
  count: number,
  first: number,
  last: number,
  { overscan, minimum }: { overscan: number; minimum: number },
): RenderWindow {
  let start = Math.max(0, first - overscan);
  let end = Math.min(count, last + overscan);
  if (end - start < minimum) {
    end = Math.min(count, start + minimum);
    start = Math.max(0, end - minimum);
  }
  return { start, end };
}
