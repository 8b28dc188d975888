// The command palette's rules: reading a query (a record tab word and the
// search text), its two searches (constituents and cases of the office, run
// together), the entries it offers and their groups, and the shortcut sheet's
// rows. Screens stay out of it: an entry's run calls the operations the
// palette's host supplies.
//
//   const { tab, text } = parsePaletteQuery("documents Okafor"); // "documents", "okafor"
//   const results = await searchPalette(orgId, text);
//   const entries = buildPaletteEntries({ query, results, openConstituentId, modifier }, operations);

import { constituentPagePath, recordTabs, type RecordTab } from "./constituents";
import { fetchAllCases, isInboxRequestError } from "./inbox";
import { isObject, readText } from "./inboxRecords";
import type { InboxViewId } from "./inboxViews";
import { caseUrl } from "./inboxViews";
import { matchesQuery, navItemMatches, navItems, type NavGroupId } from "./navItems";
import { RequestError, requestJson, requestPolicy } from "./request";
import { constituentDisplayName } from "./vocabulary";

// ---- record tabs and addresses -------------------------------------------

/** Words of a palette query that name a record tab (the audit tab has none). */
export const recordTabAliases: Readonly<Record<string, RecordTab>> = {
  overview: "overview",
  cases: "cases",
  case: "cases",
  activity: "activity",
  documents: "documents",
  document: "documents",
  appointments: "appointments",
  appointment: "appointments",
};

export function recordTabLabel(tab: string): string {
  return recordTabs.find((t) => t.id === tab)?.label ?? tab;
}

/** A constituent's record on `tab` (the record's own default, cases, needs no query). */
export function constituentUrl(id: string, tab: RecordTab): string {
  return constituentPagePath(id, tab);
}

export interface PaletteQuery {
  tab: RecordTab | null;
  /** Lower-cased words left after the tab word, joined by single spaces. */
  text: string;
}

/** Splits a query into the first tab word it holds and the search text (every copy of that word removed). */
export function parsePaletteQuery(query: string): PaletteQuery {
  const words = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
  const word = words.find((w) => Object.hasOwn(recordTabAliases, w));
  if (word === undefined) return { tab: null, text: words.join(" ") };
  return { tab: recordTabAliases[word], text: words.filter((w) => w !== word).join(" ") };
}

// ---- searches ------------------------------------------------------------

export type PaletteErrorReason = "offline" | "unauthorized" | "failed";

/** A palette search that failed; a refused session (401 or 403) is "unauthorized". */
export class PaletteRequestError extends RequestError {
  declare readonly reason: PaletteErrorReason;

  constructor(reason: PaletteErrorReason, status: number | null = null) {
    super(reason, status, reason);
    this.name = "PaletteRequestError";
  }
}

export function isPaletteRequestError(value: unknown): value is PaletteRequestError {
  return value instanceof PaletteRequestError;
}

const palettePolicy = requestPolicy({
  error: (reason, status) =>
    new PaletteRequestError(
      reason === "offline" || reason === "unauthorized" ? reason : "failed",
      status,
    ),
});

export interface PaletteConstituent {
  id: string;
  label: string;
  /** City and province, whichever are present. */
  place: string | null;
}

export interface PaletteCase {
  id: string;
  reference: string;
  title: string;
}

export interface PaletteResults {
  constituents: PaletteConstituent[];
  cases: PaletteCase[];
}

/** Most cases a palette search lists. */
export const PALETTE_CASE_LIMIT = 20;

/** The office's constituents matching `text`; a body that is not a list finds nobody. */
export async function findConstituents(
  organizationId: string,
  text: string,
): Promise<PaletteConstituent[]> {
  const body = await requestJson<unknown[]>("/api/crm/constituents", {
    query: [
      ["organizationId", organizationId],
      ["search", text.trim()],
    ],
    policy: palettePolicy,
    // A body that is not JSON fails; JSON that is not a list finds nobody.
    read: (value, answer) => (answer.unreadable ? null : Array.isArray(value) ? value : []),
  });
  const found: PaletteConstituent[] = [];
  for (const raw of body) {
    if (!isObject(raw)) continue;
    const id = readText(raw.id);
    if (id === null) continue;
    const label = constituentDisplayName({
      preferredName: readText(raw.preferredName),
      firstName: readText(raw.firstName),
      lastName: readText(raw.lastName),
    });
    const place = [readText(raw.city), readText(raw.province)].filter((p) => p !== null).join(", ");
    found.push({ id, label, place: place === "" ? null : place });
  }
  return found;
}

/** The office's cases matching `text` over reference, title, summary and constituent, in list order. */
export async function findCases(organizationId: string, text: string): Promise<PaletteCase[]> {
  let cases;
  try {
    cases = await fetchAllCases(organizationId);
  } catch (error) {
    if (!isInboxRequestError(error)) throw error;
    const reason =
      error.reason === "offline" || error.reason === "unauthorized" ? error.reason : "failed";
    throw new PaletteRequestError(reason, error.status);
  }
  const found: PaletteCase[] = [];
  for (const c of cases) {
    if (!matchesQuery(text, c.reference, c.title, c.summary, c.constituentName)) continue;
    found.push({ id: c.id, reference: c.reference, title: c.title });
    if (found.length === PALETTE_CASE_LIMIT) break;
  }
  return found;
}

/** Both searches at once; the first failure fails the pair. */
export async function searchPalette(organizationId: string, text: string): Promise<PaletteResults> {
  const [constituents, cases] = await Promise.all([
    findConstituents(organizationId, text),
    findCases(organizationId, text),
  ]);
  return { constituents, cases };
}

// ---- entries -------------------------------------------------------------

export type PaletteGroup = "constituents" | "cases" | "views" | "actions";
export type RunMode = "here" | "window";

export interface PaletteEntry {
  id: string;
  group: PaletteGroup;
  label: string;
  hint: string | null;
  keys: string[];
  run: (mode: RunMode) => void;
}

export const paletteGroups: readonly { id: PaletteGroup; heading: string }[] = [
  { id: "constituents", heading: "Constituents" },
  { id: "cases", heading: "Cases" },
  { id: "views", heading: "Views" },
  { id: "actions", heading: "Actions" },
];

/** What running an entry may do; the palette's host supplies it. */
export interface PaletteOperations {
  /** Opens an address here, or in a new window. */
  go(address: string, mode: RunMode): void;
  /** Sets the case browser's view (before opening a queue here). */
  setView(view: InboxViewId): void;
  /** Runs a screen command ("templates" and "search" have ways of their own). */
  runCommand(name: string): void;
  openNewCase(): void;
  showShortcuts(): void;
}

export interface PaletteInputs {
  /** The query as typed. */
  query: string;
  /** Results of the current search text; null unless they are ready. */
  results: PaletteResults | null;
  /** The id of the constituent whose record is showing, decoded; null elsewhere. */
  openConstituentId: string | null;
  /** The modifier key's caption ("⌘" or "Ctrl"). */
  modifier: string;
}

const NAV_GROUP_HINTS: Record<NavGroupId, string | null> = {
  home: null,
  cases: "Cases",
  records: "Records",
  workspace: "Workspace",
  settings: "Settings",
};

interface PaletteAction {
  id: string;
  label: string;
  keys: (modifier: string) => string[];
  run: (ops: PaletteOperations, mode: RunMode, openConstituentId: string | null) => void;
}

export const paletteActions: readonly PaletteAction[] = [
  { id: "action-new", label: "New case", keys: (m) => [m, "N"], run: (ops) => ops.openNewCase() },
  {
    id: "action-reply",
    label: "Reply to current case",
    keys: () => ["R"],
    run: (ops) => ops.runCommand("reply"),
  },
  {
    id: "action-note",
    label: "Internal note",
    keys: () => ["N"],
    run: (ops) => ops.runCommand("note"),
  },
  { id: "action-call", label: "Log call", keys: () => ["L"], run: (ops) => ops.runCommand("call") },
  {
    id: "action-assign",
    label: "Assign",
    keys: () => ["A"],
    run: (ops) => ops.runCommand("assign"),
  },
  {
    id: "action-status",
    label: "Set status",
    keys: () => ["S"],
    run: (ops) => ops.runCommand("status"),
  },
  {
    id: "action-offer",
    label: "Offer appointment times",
    keys: () => [],
    run: (ops, mode, constituentId) =>
      ops.go(
        constituentId === null
          ? "/dashboard/appointments"
          : constituentUrl(constituentId, "appointments"),
        mode,
      ),
  },
  {
    id: "action-templates",
    label: "Templates",
    keys: () => ["/"],
    run: (ops) => ops.runCommand("templates"),
  },
  {
    id: "action-search",
    label: "Search cases",
    keys: (m) => [m, "F"],
    run: (ops) => ops.runCommand("search"),
  },
  {
    id: "action-settings",
    label: "Settings",
    keys: (m) => [m, ","],
    run: (ops, mode) => ops.go("/dashboard/settings/labels", mode),
  },
];

/**
 * The palette's entries for its inputs, in display order: found constituents
 * and cases, the open constituent's record tabs, the navigation and the
 * actions (those three filtered by the whole query).
 */
export function buildPaletteEntries(inputs: PaletteInputs, ops: PaletteOperations): PaletteEntry[] {
  const { query, results, openConstituentId, modifier } = inputs;
  const parsed = parsePaletteQuery(query);
  const entries: PaletteEntry[] = [];

  if (parsed.text !== "" && results !== null) {
    const tabHint = parsed.tab === null ? null : recordTabLabel(parsed.tab);
    for (const person of results.constituents) {
      entries.push({
        id: `person-${person.id}`,
        group: "constituents",
        label: person.label,
        hint: tabHint ?? person.place,
        keys: [],
        run: (mode) => ops.go(constituentUrl(person.id, parsed.tab ?? "cases"), mode),
      });
    }
    for (const found of results.cases) {
      entries.push({
        id: `case-${found.id}`,
        group: "cases",
        label: `${found.reference} ${found.title}`,
        hint: null,
        keys: [],
        run: (mode) => ops.go(caseUrl(found.id), mode),
      });
    }
  }

  if (openConstituentId !== null) {
    for (const tab of recordTabs) {
      if (!matchesQuery(query, tab.label, "constituent", "record")) continue;
      entries.push({
        id: `record-${tab.id}`,
        group: "views",
        label: tab.label,
        hint: "This constituent",
        keys: [],
        run: (mode) => ops.go(constituentUrl(openConstituentId, tab.id), mode),
      });
    }
  }

  for (const item of navItems) {
    if (!navItemMatches(item, query)) continue;
    entries.push({
      id: `nav-${item.id}`,
      group: "views",
      label: item.label,
      hint: NAV_GROUP_HINTS[item.group],
      keys: item.shortcut === undefined ? [] : [modifier, String(item.shortcut)],
      run: (mode) => {
        // A new window starts from its own case browser state.
        if (mode === "here" && item.view !== undefined) ops.setView(item.view);
        ops.go(item.to, mode);
      },
    });
  }

  for (const action of paletteActions) {
    if (!matchesQuery(query, action.label)) continue;
    entries.push({
      id: action.id,
      group: "actions",
      label: action.label,
      hint: null,
      keys: action.keys(modifier),
      run: (mode) => action.run(ops, mode, openConstituentId),
    });
  }
  return entries;
}

/** The constituent whose record `pathname` shows (its id as it stands in the address), or null. */
export function openConstituentSegment(pathname: string): string | null {
  const match = /^\/dashboard\/constituents\/([^/]+)$/.exec(pathname);
  return match ? match[1] : null;
}

/** Decodes an address segment; a malformed escape is kept as it stands. */
export function decodeSegment(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

// ---- the shortcut sheet --------------------------------------------------

/** "mod" stands for the platform's modifier key. */
export const shortcutGroups: readonly {
  title: string;
  rows: readonly { label: string; keys: readonly string[] }[];
}[] = [
  {
    title: "Global",
    rows: [
      { label: "Command palette", keys: ["mod", "K"] },
      { label: "Search cases", keys: ["mod", "F"] },
      { label: "Settings", keys: ["mod", ","] },
      { label: "New case", keys: ["mod", "N"] },
      { label: "Switch view", keys: ["mod", "1–5"] },
    ],
  },
  {
    title: "In a list",
    rows: [
      { label: "Next / previous", keys: ["J", "K"] },
      { label: "Open case", keys: ["↵"] },
      { label: "Select", keys: ["X"] },
      { label: "Select all", keys: ["mod", "A"] },
    ],
  },
  {
    title: "In a case",
    rows: [
      { label: "Reply", keys: ["R"] },
      { label: "Log call", keys: ["L"] },
      { label: "Assign", keys: ["A"] },
      { label: "Internal note", keys: ["N"] },
      { label: "Set status", keys: ["S"] },
      { label: "Templates", keys: ["/"] },
      { label: "Send / save", keys: ["mod", "↵"] },
    ],
  },
];
