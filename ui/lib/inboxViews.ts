// The eight inbox views, the case list's queue words and the page-side rules
// that filter and count cases per view. The server applies the same rules to
// its own lists; these run on the full case list when the board filters it.

import type { CaseSummary } from "./inboxRecords";
import { contactMethodLabels, normalizeCaseStatus, type ContactMethod } from "./vocabulary";

export type InboxViewId =
  "my_queue" | "unassigned" | "all_open" | "email" | "phone" | "walk_in" | "mail" | "other";

export interface InboxView {
  id: InboxViewId;
  label: string;
  group: "queue" | "method";
}

export const inboxViews: readonly InboxView[] = [
  { id: "my_queue", label: "My queue", group: "queue" },
  { id: "unassigned", label: "Unassigned", group: "queue" },
  { id: "all_open", label: "All open", group: "queue" },
  // The sidebar lists the methods in an order of its own.
  ...(["email", "phone", "walk_in", "mail", "other"] as const).map((id): InboxView => ({
    id,
    label: contactMethodLabels[id],
    group: "method",
  })),
];

export function isInboxView(value: unknown): value is InboxViewId {
  return typeof value === "string" && inboxViews.some((view) => view.id === value);
}

export function inboxViewLabel(viewId: string): string {
  return inboxViews.find((view) => view.id === viewId)?.label ?? "Queue";
}

/** True for every string except the three queue views (unknown strings included). */
export function isContactMethodView(viewId: string): boolean {
  return viewId !== "my_queue" && viewId !== "unassigned" && viewId !== "all_open";
}

export type Queue = "mine" | "unassigned" | "open" | "all";

export function parseQueue(value: string | null | undefined): Queue {
  return value === "mine" || value === "unassigned" || value === "open" ? value : "all";
}

export const queueLabels: Record<Queue, string> = {
  mine: "My queue",
  unassigned: "Unassigned",
  open: "All open",
  all: "All cases",
};

export function queueLabel(queue: Queue): string {
  return queueLabels[queue];
}

export function viewForQueue(queue: Queue, contactMethod?: ContactMethod | null): InboxViewId {
  if (contactMethod) return contactMethod;
  if (queue === "mine") return "my_queue";
  if (queue === "unassigned") return "unassigned";
  return "all_open";
}

const CASES_PATH = "/dashboard/cases";

/** The case list's address for an inbox view, or for "all". */
export function queueUrl(viewId: InboxViewId | "all"): string {
  switch (viewId) {
    case "all":
      return CASES_PATH;
    case "my_queue":
      return `${CASES_PATH}?queue=mine`;
    case "unassigned":
      return `${CASES_PATH}?queue=unassigned`;
    case "all_open":
      return `${CASES_PATH}?queue=open`;
    default:
      return `${CASES_PATH}?queue=open&contactMethod=${viewId}`;
  }
}

export function caseUrl(caseId: string): string {
  return `${CASES_PATH}/${encodeURIComponent(caseId)}`;
}

export interface InboxUser {
  id: string;
  name: string;
}

function isClosed(item: CaseSummary): boolean {
  return normalizeCaseStatus(item.status) === "closed";
}

function comparableName(name: string | null | undefined): string {
  return (name ?? "").trim().toLowerCase();
}

/** Assigned by id, or else by a non-empty name equal ignoring case and surrounding spaces. */
export function isAssignedTo(item: CaseSummary, user: InboxUser): boolean {
  if (item.assignedToUserId !== null && item.assignedToUserId === user.id) return true;
  const caseName = comparableName(item.assignedToName);
  return caseName !== "" && caseName === comparableName(user.name);
}

export function isUnassigned(item: CaseSummary): boolean {
  return item.assignedToUserId === null && comparableName(item.assignedToName) === "";
}

function inView(item: CaseSummary, viewId: InboxViewId, user: InboxUser): boolean {
  switch (viewId) {
    case "my_queue":
      return !isClosed(item) && isAssignedTo(item, user);
    case "unassigned":
      return !isClosed(item) && isUnassigned(item);
    case "all_open":
      return !isClosed(item);
    default:
      return item.contactMethod === viewId;
  }
}

function openedTime(item: CaseSummary): number {
  const time = Date.parse(item.openedAt);
  return Number.isNaN(time) ? Number.NEGATIVE_INFINITY : time;
}

/**
 * Newest opened first; a stable sort, so equal times keep the server's order.
 * Each time is read once, and a list already in order (the server sends its
 * cases newest first) is not sorted again.
 */
export function sortNewestFirst(cases: readonly CaseSummary[]): CaseSummary[] {
  const times = cases.map(openedTime);
  let ordered = true;
  for (let i = 1; i < times.length && ordered; i++) ordered = !(times[i] > times[i - 1]);
  if (ordered) return [...cases];
  return times
    .map((time, index) => ({ time, index }))
    .sort((a, b) => b.time - a.time || a.index - b.index)
    .map(({ index }) => cases[index]);
}

export function filterCasesForView(
  cases: readonly CaseSummary[],
  viewId: InboxViewId,
  user: InboxUser,
): CaseSummary[] {
  return sortNewestFirst(cases.filter((item) => inView(item, viewId, user)));
}

/** Counts per view; method views are null when the list cannot tell (cases, none with a method). */
export type ViewCounts = Record<InboxViewId, number | null>;

export function computeViewCounts(cases: readonly CaseSummary[], user: InboxUser): ViewCounts {
  const anyMethod = cases.some((item) => item.contactMethod !== null);
  const methodCount = (method: ContactMethod): number | null => {
    if (cases.length === 0) return 0;
    if (!anyMethod) return null;
    return cases.filter((item) => item.contactMethod === method).length;
  };
  const count = (viewId: InboxViewId) => cases.filter((item) => inView(item, viewId, user)).length;
  return {
    my_queue: count("my_queue"),
    unassigned: count("unassigned"),
    all_open: count("all_open"),
    email: methodCount("email"),
    phone: methodCount("phone"),
    walk_in: methodCount("walk_in"),
    mail: methodCount("mail"),
    other: methodCount("other"),
  };
}

/** The server's counts object, when it holds a finite number for each of the eight views. */
export function readServerViewCounts(body: unknown): ViewCounts | null {
  if (typeof body !== "object" || body === null) return null;
  const counts = (body as { counts?: unknown }).counts;
  if (typeof counts !== "object" || counts === null || Array.isArray(counts)) return null;
  const result = {} as ViewCounts;
  for (const view of inboxViews) {
    const value = (counts as Record<string, unknown>)[view.id];
    if (typeof value !== "number" || !Number.isFinite(value)) return null;
    result[view.id] = value;
  }
  return result;
}
