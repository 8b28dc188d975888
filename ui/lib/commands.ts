// The command bus (named screen actions, the newest registration wins), the
// new-case request with its two session flags, and the key functions that
// tell the platform's modifier and whether the user is typing.
//
//   useCommand("next", () => select(index + 1));
//   runCommand("next"); // true when a screen handled it

import { useEffect, useRef } from "react";

export type CommandName =
  | "next"
  | "previous"
  | "open"
  | "search"
  | "select"
  | "select-all"
  | "reply"
  | "note"
  | "call"
  | "status"
  | "assign"
  | "templates"
  | "send"
  | "dismiss"
  | "export";

type Handler = () => void;

const registry = new Map<string, Handler[]>();

/** Adds `handler` as the newest for `name`; the returned function removes it again. */
export function registerCommand(name: CommandName | string, handler: Handler): () => void {
  const list = registry.get(name) ?? [];
  list.push(handler);
  registry.set(name, list);
  return () => {
    const current = registry.get(name);
    if (!current) return;
    const index = current.lastIndexOf(handler);
    if (index >= 0) current.splice(index, 1);
    if (current.length === 0) registry.delete(name);
  };
}

/** Calls the newest handler of `name`; false when none is registered. */
export function runCommand(name: CommandName | string): boolean {
  const list = registry.get(name);
  if (!list || list.length === 0) return false;
  list[list.length - 1]();
  return true;
}

/** Registers the component's latest `handler` under `name` while mounted and enabled. */
export function useCommand(name: CommandName | string, handler: Handler, enabled = true): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    if (!enabled) return;
    return registerCommand(name, () => latest.current());
  }, [name, enabled]);
}

export const OPEN_NEW_CASE_EVENT = "pellam-open-new-case";
export const OPEN_SHORTCUTS_EVENT = "pellam-open-shortcuts";
export const OPEN_NEW_CASE_FLAG = "pellam-open-new-case";
export const FOCUS_CASE_SEARCH_FLAG = "pellam-focus-case-search";

/** Asks a mounted new case dialog to open; true when one took the request. */
export function requestNewCase(): boolean {
  const event = new CustomEvent(OPEN_NEW_CASE_EVENT, { cancelable: true });
  return !window.dispatchEvent(event);
}

function setFlag(key: string): void {
  try {
    window.sessionStorage.setItem(key, "1");
  } catch {
    // storage refused: the request then only navigates
  }
}

function takeFlag(key: string): boolean {
  try {
    if (window.sessionStorage.getItem(key) !== "1") return false;
    window.sessionStorage.removeItem(key);
    return true;
  } catch {
    return false;
  }
}

export const setOpenNewCaseFlag = () => setFlag(OPEN_NEW_CASE_FLAG);
export const takeOpenNewCaseFlag = () => takeFlag(OPEN_NEW_CASE_FLAG);
export const setFocusCaseSearchFlag = () => setFlag(FOCUS_CASE_SEARCH_FLAG);
export const takeFocusCaseSearchFlag = () => takeFlag(FOCUS_CASE_SEARCH_FLAG);

/** Forgets both flags (sign-out: the next person at the desk starts clean). */
export function clearSessionFlags(): void {
  for (const key of [OPEN_NEW_CASE_FLAG, FOCUS_CASE_SEARCH_FLAG]) {
    try {
      window.sessionStorage.removeItem(key);
    } catch {
      // storage refused: nothing to clear
    }
  }
}

function platformText(): string | null {
  if (typeof navigator === "undefined") return null;
  return navigator.platform || navigator.userAgent || "";
}

export function isMacPlatform(): boolean {
  const text = platformText();
  return text !== null && /Mac|iPhone|iPad/.test(text);
}

export function modifierSymbol(): string {
  return isMacPlatform() ? "⌘" : "Ctrl";
}

export function platformShortcutLabel(): string {
  if (isMacPlatform()) return "Mac: ⌘";
  const text = platformText();
  if (text && /Win/.test(text)) return "Windows: Ctrl";
  return "Ctrl";
}

export function hasModifier(event: { metaKey: boolean; ctrlKey: boolean }): boolean {
  return event.metaKey || event.ctrlKey;
}

export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== "string") return false;
  const element = target as HTMLElement;
  const tag = element.tagName.toUpperCase();
  if (tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT") return true;
  return (
    element.isContentEditable === true ||
    element.getAttribute("contenteditable") === "true" ||
    element.getAttribute("contenteditable") === ""
  );
}
