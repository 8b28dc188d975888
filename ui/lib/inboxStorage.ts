// Per-window case state kept in session storage: the status overrides (a
// status chosen while the server had no update route) and the case browser
// state shared by the case list, the board and the case page. Every storage
// access swallows errors: a window whose storage refuses access simply keeps
// nothing.

import { useSyncExternalStore } from "react";
import type { CaseSummary } from "./inboxRecords";
import type { InboxViewId } from "./inboxViews";
import { isInboxView } from "./inboxViews";
import { normalizeCaseStatus } from "./vocabulary";

export const STATUS_OVERRIDES_KEY = "pellam-case-status";
export const CASE_BROWSER_KEY = "pellam-case-browser";

function storage(): Storage | null {
  try {
    return typeof window === "undefined" ? null : window.sessionStorage;
  } catch {
    return null;
  }
}

function readStored(key: string): unknown {
  try {
    const raw = storage()?.getItem(key);
    return raw == null ? null : (JSON.parse(raw) as unknown);
  } catch {
    return null;
  }
}

function writeStored(key: string, value: unknown): void {
  try {
    storage()?.setItem(key, JSON.stringify(value));
  } catch {
    // storage refused: the value lives only until the next read
  }
}

// ---- Status overrides ----------------------------------------------------

/** organisation id → (case id → status value) */
export type StatusOverrides = Record<string, Record<string, string>>;

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function readStatusOverrides(): StatusOverrides {
  const stored = readStored(STATUS_OVERRIDES_KEY);
  if (!isPlainObject(stored)) return {};
  const overrides: StatusOverrides = {};
  for (const [orgId, cases] of Object.entries(stored)) {
    if (!isPlainObject(cases)) continue;
    const entries: Record<string, string> = {};
    for (const [caseId, status] of Object.entries(cases)) {
      if (typeof status === "string") entries[caseId] = status;
    }
    overrides[orgId] = entries;
  }
  return overrides;
}

function writeStatusOverrides(overrides: StatusOverrides): void {
  writeStored(STATUS_OVERRIDES_KEY, overrides);
}

export function setStatusOverride(organizationId: string, caseId: string, status: string): void {
  const overrides = readStatusOverrides();
  overrides[organizationId] = { ...(overrides[organizationId] ?? {}), [caseId]: status };
  writeStatusOverrides(overrides);
}

export function removeStatusOverride(organizationId: string, caseId: string): void {
  const overrides = readStatusOverrides();
  const org = overrides[organizationId];
  if (!org || !(caseId in org)) return;
  delete org[caseId];
  writeStatusOverrides(overrides);
}

/**
 * Shows each case with its locally kept status; an override the server has
 * caught up with (same normalised status) is dropped, with one write per pass.
 */
export function applyStatusOverrides<T extends Pick<CaseSummary, "id" | "status">>(
  organizationId: string,
  cases: readonly T[],
): T[] {
  const overrides = readStatusOverrides();
  const org = overrides[organizationId];
  if (!org) return [...cases];
  let changed = false;
  const result = cases.map((item) => {
    const override = org[item.id];
    if (override === undefined) return item;
    if (normalizeCaseStatus(item.status) === normalizeCaseStatus(override)) {
      delete org[item.id];
      changed = true;
      return item;
    }
    return { ...item, status: override };
  });
  if (changed) writeStatusOverrides(overrides);
  return result;
}

// ---- Case browser ----------------------------------------------------------

export type CaseLayout = "list" | "board";

export interface CaseBrowserState {
  selectedCaseId: string | null;
  view: InboxViewId;
  search: string;
  layout: CaseLayout;
}

export const defaultCaseBrowserState: CaseBrowserState = {
  selectedCaseId: null,
  view: "my_queue",
  search: "",
  layout: "list",
};

export function readCaseBrowserState(stored: unknown): CaseBrowserState {
  if (!isPlainObject(stored)) return { ...defaultCaseBrowserState };
  return {
    selectedCaseId: typeof stored.selectedCaseId === "string" ? stored.selectedCaseId : null,
    view: isInboxView(stored.view) ? stored.view : "my_queue",
    search: typeof stored.search === "string" ? stored.search : "",
    layout: stored.layout === "board" ? "board" : "list",
  };
}

let caseBrowserState: CaseBrowserState = readCaseBrowserState(readStored(CASE_BROWSER_KEY));
const subscribers = new Set<() => void>();

export function getCaseBrowser(): CaseBrowserState {
  return caseBrowserState;
}

export function subscribeCaseBrowser(listener: () => void): () => void {
  subscribers.add(listener);
  return () => {
    subscribers.delete(listener);
  };
}

/**
 * Changes the given fields (an absent field keeps its value; a null
 * `selectedCaseId` clears the selection). Equal values change nothing and
 * notify nobody; otherwise the state is stored and every subscriber is told
 * at once, in the same turn.
 */
export function updateCaseBrowser(patch: Partial<CaseBrowserState>): void {
  const next: CaseBrowserState = {
    selectedCaseId: patch.selectedCaseId !== undefined ? patch.selectedCaseId : caseBrowserState.selectedCaseId,
    view: patch.view ?? caseBrowserState.view,
    search: patch.search ?? caseBrowserState.search,
    layout: patch.layout ?? caseBrowserState.layout,
  };
  if (
    next.selectedCaseId === caseBrowserState.selectedCaseId &&
    next.view === caseBrowserState.view &&
    next.search === caseBrowserState.search &&
    next.layout === caseBrowserState.layout
  ) {
    return;
  }
  caseBrowserState = next;
  writeStored(CASE_BROWSER_KEY, next);
  for (const listener of [...subscribers]) listener();
}

export function selectCase(caseId: string | null): void {
  updateCaseBrowser({ selectedCaseId: caseId });
}

/** Back to the defaults, e.g. when the person at the desk signs out. */
export function resetCaseBrowser(): void {
  updateCaseBrowser({ ...defaultCaseBrowserState });
}

/** Re-reads the stored value, as at page start (used by tests that seed storage). */
export function reloadCaseBrowserFromStorage(): void {
  caseBrowserState = readCaseBrowserState(readStored(CASE_BROWSER_KEY));
  for (const listener of [...subscribers]) listener();
}

export function useCaseBrowser(): CaseBrowserState {
  return useSyncExternalStore(subscribeCaseBrowser, getCaseBrowser, getCaseBrowser);
}
