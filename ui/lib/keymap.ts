// The workspace's global key map: one keydown listener on the window decides
// what a key means here, and screens answer the named commands they offer
// (see commands.ts). `decideGlobalKey` is the pure part: it reads the event
// and the page state and names an action; `CommandHost` carries it out.

import { hasModifier, isTypingTarget } from "./commands";
import type { InboxViewId } from "./inboxViews";

export type GlobalKeyAction =
  | { kind: "none" }
  | { kind: "command"; name: string } // run; prevent the default only when a handler ran
  | { kind: "search" } // run "search", else ask the workspace to focus its case search
  | { kind: "navigate"; to: string }
  | { kind: "open-view"; view: InboxViewId }
  | { kind: "new-case" }
  | { kind: "select-all" };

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
};

const VIEW_KEYS: Record<string, InboxViewId> = { "1": "my_queue", "2": "unassigned", "3": "all_open" };

/** A control whose own Enter applies (it is not taken as "open"). */
function ownsEnter(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== "string") return false;
  const tag = (target as Element).tagName.toUpperCase();
  return tag === "BUTTON" || tag === "A" || tag === "SUMMARY";
}

/**
 * Names what a keydown means in the workspace. `dialogOpen` is true while any
 * element with the dialog role is shown (dialogs handle their own keys).
 */
export function decideGlobalKey(event: KeyEventLike, dialogOpen: boolean): GlobalKeyAction {
  if (event.altKey) return { kind: "none" };
  if (dialogOpen) return { kind: "none" };
  const mod = hasModifier(event);
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;

  if (mod && key === "Enter") return { kind: "command", name: "send" };
  if (mod) {
    if (event.shiftKey) return { kind: "none" };
    if (key === "f") return { kind: "search" };
    if (key === ",") return { kind: "navigate", to: "/dashboard/settings/labels" };
    if (key === "n") return { kind: "new-case" };
    if (key === "a") return isTypingTarget(event.target) ? { kind: "none" } : { kind: "select-all" };
    if (key in VIEW_KEYS) return { kind: "open-view", view: VIEW_KEYS[key]! };
    if (key === "4") return { kind: "navigate", to: "/dashboard/constituents" };
    if (key === "5") return { kind: "navigate", to: "/dashboard/overview" };
    return { kind: "none" };
  }

  if (isTypingTarget(event.target)) return { kind: "none" };
  if (event.shiftKey) return { kind: "none" };
  if (key in LETTER_COMMANDS) return { kind: "command", name: LETTER_COMMANDS[key]! };
  if (key === "/") return { kind: "command", name: "templates" };
  if (key === "Enter" && !ownsEnter(event.target)) return { kind: "command", name: "open" };
  return { kind: "none" };
}
