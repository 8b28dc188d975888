// Keeps the keyboard focus inside a modal container while it is active:
// focus that lands outside it (Tab past the last control, Shift+Tab before
// the first, a script moving it) comes back in, to the first control or,
// when it left from the first one, to the last. When the container goes
// away, focus goes back to where it was before it opened (or to `fallback`
// when that element is gone).
//
//   useFocusTrap(dialogRef, open, buttonRef);

import { useEffect, useRef, type RefObject } from "react";

const TABBABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function tabbables(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(TABBABLE));
}

export function useFocusTrap(
  containerRef: RefObject<HTMLElement | null>,
  active: boolean,
  fallback: RefObject<HTMLElement | null>,
): void {
  const fallbackRef = useRef(fallback);
  fallbackRef.current = fallback;

  useEffect(() => {
    if (!active) return;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    let lastInside: HTMLElement | null = null;

    // Back in: to the last control when the focus left backwards from the first one, else to the first.
    const bringBack = () => {
      const container = containerRef.current;
      if (!container) return;
      const controls = tabbables(container);
      if (controls.length === 0) return;
      const leftFromFirst = lastInside !== null && lastInside === controls[0] && controls.length > 1;
      (leftFromFirst ? controls[controls.length - 1] : controls[0]).focus();
    };
    const onFocusIn = (event: FocusEvent) => {
      const container = containerRef.current;
      if (!container || !(event.target instanceof Node)) return;
      if (container.contains(event.target)) lastInside = event.target instanceof HTMLElement ? event.target : null;
      else bringBack();
    };
    // Tab past the last control can leave the focus on nothing (the document body) instead of on another element.
    const onFocusOut = (event: FocusEvent) => {
      const container = containerRef.current;
      if (event.relatedTarget !== null || !container || !(event.target instanceof Node) || !container.contains(event.target)) return;
      queueMicrotask(() => {
        const focused = document.activeElement;
        if (focused === null || focused === document.body) bringBack();
      });
    };
    document.addEventListener("focusin", onFocusIn);
    document.addEventListener("focusout", onFocusOut);
    return () => {
      document.removeEventListener("focusin", onFocusIn);
      document.removeEventListener("focusout", onFocusOut);
      const target = before?.isConnected ? before : fallbackRef.current.current;
      target?.focus();
    };
  }, [active, containerRef]);
}
