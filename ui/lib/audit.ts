// A case's audit trail: who changed which field from what to what. The server
// keeps it; this window also keeps the changes it made itself (confirmed, or
// pending until the server's trail shows them) so a change never vanishes
// from the log while the server catches up. The contact method change lives
// here because it writes those pending entries.
//
//   const entries = await loadAuditTrail(organizationId, caseId);
//   entries.map(auditSentence); // "Dana changed contact method from Phone to Walk-in"

import { isObject, readText } from "./inboxRecords";
import { caseRequest, CaseRequestError } from "./newCase";
import { officeCaseApiPath as casePath } from "./query";
import {
  caseStatusLabel,
  contactMethodLabels,
  isContactMethod,
  NOT_RECORDED,
  type ContactMethod,
} from "./vocabulary";

export const AUDIT_STORE_KEY = "pellam-case-audit";

export interface AuditEntry {
  id: string;
  /** A case field name ("contact_method", "status", …). */
  field: string;
  oldValue: string | null;
  newValue: string | null;
  actorName: string;
  /** ISO timestamp. */
  at: string;
  /** True for a change the server's trail has not shown yet. */
  pending: boolean;
}

/** Reads one server (or stored) entry; null without an `id` or a time. */
export function parseAuditEntry(raw: unknown): AuditEntry | null {
  if (!isObject(raw)) return null;
  const id = readText(raw.id);
  const at = readText(raw.at) ?? readText(raw.createdAt);
  if (id === null || at === null) return null;
  return {
    id,
    field: readText(raw.field) ?? "contact_method",
    oldValue: readText(raw.oldValue),
    newValue: readText(raw.newValue),
    actorName: readText(raw.actorName) ?? readText(raw.actor) ?? "Staff",
    at,
    pending: raw.pending === true,
  };
}

function parseEntries(list: readonly unknown[], pending: boolean): AuditEntry[] {
  const entries: AuditEntry[] = [];
  for (const raw of list) {
    const entry = parseAuditEntry(raw);
    if (entry) entries.push({ ...entry, pending });
  }
  return entries;
}

/** Two entries describe the same change when their field and new value are equal. */
export function sameChange(a: AuditEntry, b: AuditEntry): boolean {
  return a.field === b.field && a.newValue === b.newValue;
}

function timeOf(entry: AuditEntry): number {
  const time = new Date(entry.at).getTime();
  return Number.isFinite(time) ? time : Number.NEGATIVE_INFINITY;
}

export function newestFirst(entries: readonly AuditEntry[]): AuditEntry[] {
  return [...entries].sort((a, b) => timeOf(b) - timeOf(a));
}

// --- The window's own entries -------------------------------------------------

type AuditStore = Record<string, AuditEntry[]>;

function storeKey(organizationId: string, caseId: string): string {
  return `${organizationId}:${caseId}`;
}

function readStore(): AuditStore {
  let parsed: unknown;
  try {
    parsed = JSON.parse(window.sessionStorage.getItem(AUDIT_STORE_KEY) ?? "null");
  } catch {
    return {};
  }
  if (!isObject(parsed)) return {};
  const store: AuditStore = {};
  for (const [key, list] of Object.entries(parsed)) {
    if (!Array.isArray(list)) continue;
    store[key] = list.map(parseAuditEntry).filter((e): e is AuditEntry => e !== null);
  }
  return store;
}

function writeStore(store: AuditStore): void {
  try {
    window.sessionStorage.setItem(AUDIT_STORE_KEY, JSON.stringify(store));
  } catch {
    // storage refused: the log then shows what the server knows
  }
}

/** The entries this window keeps for a case, newest first. */
export function storedAuditEntries(organizationId: string, caseId: string): AuditEntry[] {
  return readStore()[storeKey(organizationId, caseId)] ?? [];
}

function updateStored(
  organizationId: string,
  caseId: string,
  change: (list: AuditEntry[]) => AuditEntry[],
): void {
  const store = readStore();
  const key = storeKey(organizationId, caseId);
  store[key] = change(store[key] ?? []);
  writeStore(store);
}

/** Keeps a confirmed entry first, replacing the same id and any pending entry of the same change. */
export function storeConfirmed(organizationId: string, caseId: string, entry: AuditEntry): void {
  const confirmed = { ...entry, pending: false };
  updateStored(organizationId, caseId, (list) => [
    confirmed,
    ...list.filter((e) => e.id !== confirmed.id && !(e.pending && sameChange(e, confirmed))),
  ]);
}

/** Keeps a pending entry first, replacing pending entries of the same change. */
export function storePending(organizationId: string, caseId: string, entry: AuditEntry): void {
  const pending = { ...entry, pending: true };
  updateStored(organizationId, caseId, (list) => [
    pending,
    ...list.filter((e) => !(e.pending && sameChange(e, pending))),
  ]);
}

// --- Requests -------------------------------------------------------------------

/** The server's trail of a case. 404 → "missing"; other failures or an unreadable answer → "failed". */
export async function fetchAudit(organizationId: string, caseId: string): Promise<AuditEntry[]> {
  const answer = await caseRequest("GET", casePath(organizationId, caseId, "/audit"));
  if (answer.status === 404) throw new CaseRequestError("missing", { status: 404 });
  if (!answer.ok) throw new CaseRequestError("failed", { status: answer.status });
  const list = Array.isArray(answer.body)
    ? answer.body
    : isObject(answer.body) && Array.isArray(answer.body.entries)
      ? answer.body.entries
      : null;
  if (list === null) throw new CaseRequestError("failed", { status: answer.status });
  return parseEntries(list, false);
}

function isMissingError(error: unknown): boolean {
  return error instanceof CaseRequestError && error.reason === "missing";
}

/**
 * The trail to show: the server's entries and this window's pending changes
 * the server does not show yet, newest first. Pending changes the server now
 * shows are forgotten. When the server has no audit route (404), the
 * window's own entries stand in, if there are any.
 */
export async function loadAuditTrail(
  organizationId: string,
  caseId: string,
): Promise<AuditEntry[]> {
  let server: AuditEntry[];
  try {
    server = await fetchAudit(organizationId, caseId);
  } catch (error) {
    if (!isMissingError(error)) throw error;
    const stored = storedAuditEntries(organizationId, caseId);
    if (stored.length === 0) throw error;
    return newestFirst(stored);
  }
  const stored = storedAuditEntries(organizationId, caseId);
  const confirmedByServer = (entry: AuditEntry) =>
    entry.pending && server.some((s) => sameChange(s, entry));
  if (stored.some(confirmedByServer)) {
    updateStored(organizationId, caseId, (list) => list.filter((e) => !confirmedByServer(e)));
  }
  const stillPending = stored.filter((e) => e.pending && !confirmedByServer(e));
  return newestFirst([...server, ...stillPending]);
}

/** The audit entries a change's answer carries, or null when it carries none. */
function auditInAnswer(body: unknown): unknown[] | null {
  if (!isObject(body)) return null;
  if (Array.isArray(body.entries)) return body.entries;
  if (Array.isArray(body.audit)) return body.audit;
  if (isObject(body.audit)) return [body.audit];
  if (isObject(body.entry)) return [body.entry];
  if (typeof body.field === "string") return [body];
  return null;
}

function isContactChangeTo(method: ContactMethod) {
  return (entry: AuditEntry) => entry.field === "contact_method" && entry.newValue === method;
}

export interface ContactMethodChange {
  organizationId: string;
  caseId: string;
  method: unknown;
  previous: ContactMethod | null;
  /** The acting user's name, shown on the change until the server confirms it. */
  actorName: string;
}

/**
 * Saves a case's contact method and gives the audit entry of the change:
 * the one the server answered with, else the one its trail shows, else a
 * pending entry kept in this window. A method outside the five is refused
 * before sending. Raises CaseRequestError ("missing" for 404, "failed" for
 * other refusals, "unauthorized", "offline"); a failed audit lookup after a
 * saved change never fails the change.
 */
export async function updateContactMethod(change: ContactMethodChange): Promise<AuditEntry> {
  const { organizationId, caseId, method, previous } = change;
  if (!isContactMethod(method)) throw new CaseRequestError("failed", { field: "contactMethod" });
  const answer = await caseRequest("PATCH", casePath(organizationId, caseId), {
    contactMethod: method,
  });
  if (answer.status === 404) throw new CaseRequestError("missing", { status: 404 });
  if (!answer.ok) throw new CaseRequestError("failed", { status: answer.status });

  const matches = isContactChangeTo(method);
  const carried = auditInAnswer(answer.body);
  if (carried !== null) {
    const match = parseEntries(carried, false).find(matches);
    if (!match) {
      // The server saved the change but logged nothing (it was no change to it).
      return {
        id: `unchanged-${caseId}-${method}`,
        field: "contact_method",
        oldValue: previous,
        newValue: method,
        actorName: "Staff",
        at: new Date().toISOString(),
        pending: false,
      };
    }
    const entry = { ...match, oldValue: match.oldValue ?? previous };
    storeConfirmed(organizationId, caseId, entry);
    return entry;
  }

  try {
    const found = newestFirst(await fetchAudit(organizationId, caseId)).find(matches);
    if (found) {
      storeConfirmed(organizationId, caseId, found);
      return found;
    }
  } catch {
    // the change is saved; without confirmation it is kept as pending below
  }

  const entry: AuditEntry = {
    id: `pending-audit-${crypto.randomUUID()}`,
    field: "contact_method",
    oldValue: previous,
    newValue: method,
    actorName: change.actorName.trim() || "You",
    at: new Date().toISOString(),
    pending: true,
  };
  storePending(organizationId, caseId, entry);
  return entry;
}

// --- Sentences ------------------------------------------------------------------

function fieldName(field: string): string {
  return field === "contact_method" ? "contact method" : field.replace(/_/g, " ");
}

function valueText(field: string, value: string): string {
  if (field === "contact_method")
    return isContactMethod(value) ? contactMethodLabels[value] : NOT_RECORDED;
  if (field === "status") return caseStatusLabel(value);
  return value;
}

/** "Dana changed contact method from Phone to Walk-in", or "Dana set status to Closed" without an old value. */
export function auditSentence(entry: AuditEntry): string {
  const actor = entry.actorName.trim() || "Staff";
  const field = fieldName(entry.field);
  const next = entry.newValue === null ? "empty" : valueText(entry.field, entry.newValue);
  if (entry.oldValue === null) return `${actor} set ${field} to ${next}`;
  return `${actor} changed ${field} from ${valueText(entry.field, entry.oldValue)} to ${next}`;
}
