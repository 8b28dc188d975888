// The workspace's global key map: one keydown listener on the window decides
// what a key means here, and screens answer the named commands they offer
// (see commands.ts). `decideGlobalKey` is the pure part: it reads the event
// and the page state and names an action; `CommandHost` carries it out.
// While the command palette or the shortcut sheet is open they handle their
// own keys, and only Mod+K means anything here. While another modal dialog is
// open, only the dialog keys below mean anything, and they reach the open
// dialog wherever the focus is.

import { hasModifier, isTypingTarget } from "./commands";
import type { InboxViewId } from "./inboxViews";

export type GlobalKeyAction =
  | { kind: "none" }
  | { kind: "command"; name: string } // run; prevent the default only when a handler ran
  | { kind: "search" } // run "search", else ask the workspace to focus its case search
  | { kind: "navigate"; to: string }
  | { kind: "open-view"; view: InboxViewId }
  | { kind: "new-case" }
  | { kind: "select-all" }
  | { kind: "toggle-palette" } // close the sheet, then open the palette or close it
  | { kind: "open-sheet" };

// Another modal dialog: any dialog but the palette and the sheet (which mark
// themselves as command surfaces) and the case page's composer sheet, a
// non-modal dialog around which the page's keys keep working, open or closed.
const OTHER_DIALOG =
  '[role="dialog"]:not([data-command-surface]):not([data-composer-sheet]), [role="alertdialog"]:not([data-command-surface])';

/** Whether a dialog other than the palette, the sheet or the composer sheet is showing under `root`. */
export function otherDialogOpen(root: ParentNode): boolean {
  return root.querySelector(OTHER_DIALOG) !== null;
}

/** What is open over the workspace when a key arrives. */
export interface KeyMapState {
  /** The palette or the shortcut sheet, when one of them is open. */
  surface: "palette" | "sheet" | null;
  /** Any other modal dialog is showing. */
  dialogOpen: boolean;
}

export interface KeyEventLike {
  key: string;
  altKey: boolean;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  target: EventTarget | null;
}

const LETTER_COMMANDS: Record<string, string> = {
  j: "next",
  k: "previous",
  r: "reply",
  n: "note",
  l: "call",
  s: "status",
  a: "assign",
  x: "select",
  b: "book-visit",
  e: "email",
};

/** Arrow keys of lists that move by arrows (a record's cases), outside typing targets, buttons and links. */
const ARROW_COMMANDS: Record<string, string> = { ArrowDown: "move-down", ArrowUp: "move-up" };

/** The commands an open modal dialog answers (registered only while it is open). */
export const DIALOG_CLOSE = "dialog-close"; // Escape
export const DIALOG_SUBMIT = "dialog-submit"; // Mod+Enter
/** 1–9 without a modifier, outside typing targets. */
export function dialogDigitCommand(digit: string): string {
  return `dialog-digit-${digit}`;
}

const VIEW_KEYS: Record<string, InboxViewId> = {
  "1": "my_queue",
  "2": "unassigned",
  "3": "all_open",
};

/** A control whose own Enter applies (it is not taken as "open"). */
function ownsEnter(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== "string") return false;
  const tag = (target as Element).tagName.toUpperCase();
  return tag === "BUTTON" || tag === "A" || tag === "SUMMARY";
}

function decideDialogKey(event: KeyEventLike, mod: boolean): GlobalKeyAction {
  if (event.key === "Escape" && !mod) return { kind: "command", name: DIALOG_CLOSE };
  if (event.key === "Enter" && mod) return { kind: "command", name: DIALOG_SUBMIT };
  if (mod || event.shiftKey || isTypingTarget(event.target) || !/^[1-9]$/.test(event.key))
    return { kind: "none" };
  return { kind: "command", name: dialogDigitCommand(event.key) };
}

/** Names what a keydown means in the workspace in `state`. */
export function decideGlobalKey(event: KeyEventLike, state: KeyMapState): GlobalKeyAction {
  if (event.altKey) return { kind: "none" };
  const mod = hasModifier(event);
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  if (mod && !event.shiftKey && key === "k") {
    return state.dialogOpen ? { kind: "none" } : { kind: "toggle-palette" };
  }
  if (state.surface !== null) return { kind: "none" };
  if (state.dialogOpen) return decideDialogKey(event, mod);

  if (mod && key === "Enter") return { kind: "command", name: "send" };
  if (mod) {
    if (event.shiftKey) return { kind: "none" };
    if (key === "f") return { kind: "search" };
    if (key === ",") return { kind: "navigate", to: "/dashboard/settings/labels" };
    if (key === "n") return { kind: "new-case" };
    if (key === "a")
      return isTypingTarget(event.target) ? { kind: "none" } : { kind: "select-all" };
    // The screen's export (the overview's CSV); a field keeps the key.
    if (key === "e")
      return isTypingTarget(event.target) ? { kind: "none" } : { kind: "command", name: "export" };
    if (key in VIEW_KEYS) return { kind: "open-view", view: VIEW_KEYS[key]! };
    if (key === "4") return { kind: "navigate", to: "/dashboard/constituents" };
    if (key === "5") return { kind: "navigate", to: "/dashboard/overview" };
    return { kind: "none" };
  }

  if (isTypingTarget(event.target)) return { kind: "none" };
  // "?" is Shift+/ on most layouts, so Shift is allowed.
  if (key === "?") return { kind: "open-sheet" };
  if (event.shiftKey) return { kind: "none" };
  if (key in LETTER_COMMANDS) return { kind: "command", name: LETTER_COMMANDS[key]! };
  if (key === "/") return { kind: "command", name: "templates" };
  if (key in ARROW_COMMANDS && !ownsEnter(event.target))
    return { kind: "command", name: ARROW_COMMANDS[key]! };
  // Closes a side pane such as the board's case peek; a dialog's own Escape is handled above.
  if (key === "Escape") return { kind: "command", name: "dismiss" };
  if (key === "Enter" && !ownsEnter(event.target)) return { kind: "command", name: "open" };
  return { kind: "none" };
}
