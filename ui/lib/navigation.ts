// Direction-marked navigation: every move between screens writes "forward",
// "back" or "lateral" to the document's data-nav attribute (which picks the
// page transition) and asks for a view transition; a change of query string
// alone marks nothing and animates nothing.

import { useCallback } from "react";
import { useLocation, useNavigate, type NavigateOptions, type To } from "react-router";

export type NavDirection = "forward" | "back" | "lateral";

function segmentCount(path: string): number {
  return path.split("/").filter((s) => s !== "").length;
}

/** Deeper target: "forward"; shallower: "back"; same depth: "lateral". */
export function navDirection(from: string, to: string): NavDirection {
  const a = segmentCount(from);
  const b = segmentCount(to);
  if (b > a) return "forward";
  if (b < a) return "back";
  return "lateral";
}

export function markNavDirection(direction: NavDirection): void {
  if (typeof document === "undefined") return;
  document.documentElement.setAttribute("data-nav", direction);
}

/** The pathname a navigation target leads to, given the current one. */
export function targetPathname(to: To, current: string): string {
  if (typeof to !== "string") return to.pathname || current;
  if (to.startsWith("?") || to.startsWith("#")) return current;
  const path = to.split(/[?#]/, 1)[0];
  return path || current;
}

export interface DirectionalNavigate {
  (to: To, options?: NavigateOptions): void | Promise<void>;
  (delta: number): void | Promise<void>;
}

export function useDirectionalNavigate(): DirectionalNavigate {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  return useCallback(
    ((to: To | number, options?: NavigateOptions) => {
      if (typeof to === "number") {
        markNavDirection(to < 0 ? "back" : "forward");
        return navigate(to);
      }
      const target = targetPathname(to, pathname);
      if (target === pathname) return navigate(to, options);
      markNavDirection(navDirection(pathname, target));
      return navigate(to, { viewTransition: true, ...options });
    }) as DirectionalNavigate,
    [navigate, pathname],
  );
}
