// The modal frame shared by the command palette and the shortcut sheet: a
// dimmed backdrop (a press on it closes) around a dialog marked as a command
// surface, which the workspace key map tells apart from other dialogs.

import type { KeyboardEventHandler, ReactNode, RefObject } from "react";
import { useFocusTrap } from "../newCase/useFocusTrap";
import "./palette.css";

export interface CommandSurfaceProps {
  kind: "palette" | "sheet";
  surfaceRef: RefObject<HTMLDivElement | null>;
  /** Where the focus goes back to when nothing before the surface can take it. */
  fallbackFocus: RefObject<HTMLElement | null>;
  labelledBy: string;
  onClose: () => void;
  onKeyDown: KeyboardEventHandler<HTMLDivElement>;
  children: ReactNode;
}

export function CommandSurface({
  kind,
  surfaceRef,
  fallbackFocus,
  labelledBy,
  onClose,
  onKeyDown,
  children,
}: CommandSurfaceProps) {
  useFocusTrap(surfaceRef, true, fallbackFocus);
  const palette = kind === "palette";
  return (
    <div
      className={palette ? "palette-backdrop" : "palette-backdrop sheet-backdrop"}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={surfaceRef}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        className={palette ? "command-palette" : "shortcut-sheet"}
        data-command-surface=""
        data-command-palette={palette ? "" : undefined}
        data-shortcut-sheet={palette ? undefined : ""}
        tabIndex={palette ? undefined : -1}
        onKeyDown={onKeyDown}
      >
        {children}
      </div>
    </div>
  );
}
