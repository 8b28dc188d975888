// How many status columns are cut off on the right of the board's column
// area, recounted on every scroll of the area and whenever it changes size,
// while `active` (the board shows its columns).

import { useEffect, useState, type RefObject } from "react";
import { hiddenColumnCount } from "../../lib/boardGeometry";

export function useHiddenColumns(areaRef: RefObject<HTMLDivElement | null>, active: boolean): number {
  const [hidden, setHidden] = useState(0);
  useEffect(() => {
    if (!active) return;
    const area = areaRef.current;
    if (!area) return;
    const count = () => {
      const rights = Array.from(area.querySelectorAll<HTMLElement>("[data-column]"), (node) => node.getBoundingClientRect().right);
      setHidden(hiddenColumnCount(area.getBoundingClientRect().right, rights));
    };
    count();
    area.addEventListener("scroll", count, { passive: true });
    const observer = typeof ResizeObserver !== "undefined" ? new ResizeObserver(count) : null;
    observer?.observe(area);
    return () => {
      area.removeEventListener("scroll", count);
      observer?.disconnect();
    };
  }, [areaRef, active]);
  return hidden;
}
