// Constituent records: the person with the cases opened for them, the five
// reads behind the record's tabs (profile, merged activity, documents,
// appointments, audit log), the office's paged register and the constituent
// search. Every read is one fresh GET scoped to the office; ids are
// percent-encoded in every path. Fields are read by one set of rules: text is
// a non-blank string (trimmed), a count a finite number of 0 or more, a flag
// `true` or `false`; a list element missing a required field is dropped.
//
//   const record = await loadConstituentRecord(org, id); // cases with their contact methods
//   const next = nextAppointment((await loadConstituentAppointments(org, id)).appointments);
//
// The record loads fail with a `RecordRequestError` ("offline", "missing",
// "failed"), or throw the redirect to sign-in (a Response) for 401 and 403.

import { caseDetailPath } from "./caseDetail";
import {
  fallbackCaseReference,
  firstText,
  isObject,
  readText,
  type JsonObject,
} from "./inboxRecords";
import { redirectToLogin } from "./load";
import { withQuery } from "./query";
import { RequestError, requestPolicy, sendRequest, type RequestAnswer } from "./request";
import { isContactMethod, normalizeCaseStatus, type ContactMethod } from "./vocabulary";

// --- Record tabs -----------------------------------------------------------------------

export type RecordTab = "overview" | "cases" | "activity" | "documents" | "appointments" | "audit";

/** The record page's tabs, in the order of its tab strip. */
export const recordTabs: readonly { id: RecordTab; label: string }[] = [
  { id: "overview", label: "Overview" },
  { id: "cases", label: "Cases" },
  { id: "activity", label: "Activity" },
  { id: "documents", label: "Documents" },
  { id: "appointments", label: "Appointments" },
  { id: "audit", label: "Audit log" },
];

export function isRecordTab(value: unknown): value is RecordTab {
  return recordTabs.some((tab) => tab.id === value);
}

// --- Errors ------------------------------------------------------------------------------

export type RecordRequestReason = "offline" | "missing" | "failed" | "unauthorized";

/** The error of constituent reads; "unauthorized" only comes from the search. */
export class RecordRequestError extends RequestError {
  declare readonly reason: RecordRequestReason;

  constructor(reason: RecordRequestReason, status: number | null = null) {
    super(reason, status, reason);
    this.name = "RecordRequestError";
  }
}

// The record reads judge 401 and 403 themselves (the redirect to sign-in).
const recordPolicy = requestPolicy({
  sessionRefusal: "answer",
  error: (reason, status) =>
    new RecordRequestError(
      reason === "missing" || reason === "offline" ? reason : "failed",
      status,
    ),
});

// The search: a refused session is "unauthorized", the window's case data forgotten on 401.
const searchPolicy = requestPolicy({
  error: (reason, status) =>
    new RecordRequestError(
      reason === "unauthorized" || reason === "offline" || reason === "missing" ? reason : "failed",
      status,
    ),
});

// --- Reading rules -----------------------------------------------------------------------

/** A finite number of 0 or more, else null. */
export function readCount(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : null;
}

/** `true` or `false`, else null. */
export function readFlag(value: unknown): boolean | null {
  return typeof value === "boolean" ? value : null;
}

function objects(value: unknown): JsonObject[] {
  return Array.isArray(value) ? value.filter(isObject) : [];
}

function readList<T>(value: unknown, read: (raw: JsonObject) => T | null): T[] {
  const out: T[] = [];
  for (const raw of objects(value)) {
    const item = read(raw);
    if (item !== null) out.push(item);
  }
  return out;
}

// --- Records ----------------------------------------------------------------------------

export interface ConstituentPerson {
  id: string;
  firstName: string | null;
  lastName: string | null;
  email: string | null;
  phone: string | null;
  city: string | null;
  province: string | null;
  postalCode: string | null;
}

export interface ConstituentCaseSummary {
  id: string;
  title: string;
  reference: string;
  /** As sent; screens apply `normalizeCaseStatus`. */
  status: string;
  contactMethod: ContactMethod | null;
  assignedToName: string | null;
  /** `openedAt`, else `createdAt`, else "". */
  openedAt: string;
}

export interface ConstituentRecord {
  person: ConstituentPerson;
  openCaseCount: number;
  closedCaseCount: number;
  cases: ConstituentCaseSummary[];
}

export interface ConstituentProfile {
  addressLine: string | null;
  preferredContact: string | null;
  language: string | null;
  riding: string | null;
  household: string | null;
  consentAt: string | null;
  memberSince: string | null;
  consentOnFile: boolean | null;
  labels: string[];
}

export type ActivityKind = "case" | "interaction" | "email" | "call";

export interface ActivityItem {
  id: string;
  kind: ActivityKind;
  at: string;
  caseId: string | null;
  title: string;
  body: string | null;
  actor: string | null;
  counterparty: string | null;
  status: string | null;
}

export interface ConstituentDocument {
  id: string;
  filename: string;
  caseReference: string | null;
  createdAt: string | null;
}

export interface ConstituentAppointment {
  id: string;
  at: string;
  withName: string | null;
  summary: string | null;
}

export type AuditAction = "created" | "updated" | "deleted" | "archived" | "merged";

export interface ConstituentAuditEntry {
  id: string;
  at: string;
  field: string;
  actor: string;
  action: AuditAction;
  oldValue: string | null;
  newValue: string | null;
}

export function readPerson(raw: JsonObject): ConstituentPerson | null {
  const id = readText(raw.id);
  if (id === null) return null;
  return {
    id,
    firstName: readText(raw.firstName),
    lastName: readText(raw.lastName),
    email: readText(raw.email),
    phone: readText(raw.phone),
    city: readText(raw.city),
    province: readText(raw.province),
    postalCode: readText(raw.postalCode),
  };
}

export function readCaseSummary(raw: JsonObject): ConstituentCaseSummary | null {
  const id = readText(raw.id);
  const title = readText(raw.title);
  if (id === null || title === null) return null;
  return {
    id,
    title,
    reference: readText(raw.reference) ?? fallbackCaseReference(id),
    status: readText(raw.status) ?? "need_more_info",
    contactMethod: isContactMethod(raw.contactMethod) ? raw.contactMethod : null,
    assignedToName: readText(raw.assignedToName),
    openedAt: firstText(raw.openedAt, raw.createdAt) ?? "",
  };
}

/** The profile fields of an answer: its `profile` object when it has one, else the answer itself. */
export function readProfile(body: JsonObject): ConstituentProfile {
  const raw = isObject(body.profile) ? body.profile : body;
  const labels: string[] = [];
  if (Array.isArray(raw.labels)) {
    for (const entry of raw.labels) {
      const name = isObject(entry) ? readText(entry.name) : readText(entry);
      if (name !== null) labels.push(name);
    }
  }
  return {
    addressLine: readText(raw.addressLine),
    preferredContact: readText(raw.preferredContact),
    language: readText(raw.language),
    riding: readText(raw.riding),
    household: readText(raw.household),
    consentAt: readText(raw.consentAt),
    memberSince: firstText(raw.memberSince, raw.createdAt),
    consentOnFile: readFlag(raw.consentOnFile),
    labels,
  };
}

const activityKinds: readonly ActivityKind[] = ["case", "interaction", "email", "call"];

export function readActivityItem(raw: JsonObject): ActivityItem | null {
  const id = readText(raw.id);
  const kindValue = readText(raw.kind) !== null ? raw.kind : raw.type;
  const kind = activityKinds.find((k) => k === kindValue) ?? null;
  const at = firstText(raw.at, raw.occurredAt, raw.createdAt);
  if (id === null || kind === null || at === null) return null;
  return {
    id,
    kind,
    at,
    caseId: readText(raw.caseId),
    title: firstText(raw.title, raw.subject) ?? "",
    body: readText(raw.body),
    actor: firstText(raw.actor, raw.actorName, raw.staffName),
    counterparty: firstText(raw.counterparty, raw.externalContactName),
    status: readText(raw.status),
  };
}

export function readDocument(raw: JsonObject): ConstituentDocument | null {
  const id = readText(raw.id);
  const filename = firstText(raw.filename, raw.name);
  if (id === null || filename === null) return null;
  return {
    id,
    filename,
    caseReference: readText(raw.caseReference),
    createdAt: firstText(raw.createdAt, raw.uploadedAt),
  };
}

export function readAppointment(raw: JsonObject): ConstituentAppointment | null {
  const id = readText(raw.id);
  const at = firstText(raw.at, raw.startsAt);
  if (id === null || at === null) return null;
  return {
    id,
    at,
    withName: firstText(raw.withName, raw.assigneeName),
    summary: firstText(raw.summary, raw.title),
  };
}

function normalizedWord(value: string): string {
  return value.trim().toLowerCase().replace(/-/g, "_");
}

const actionWords: Readonly<Record<string, AuditAction>> = {
  created: "created",
  create: "created",
  deleted: "deleted",
  delete: "deleted",
  archived: "archived",
  archive: "archived",
  merged: "merged",
  merge: "merged",
  updated: "updated",
  update: "updated",
};

/** The action of an audit entry: its own word when known, else told from the field and old value. */
export function auditAction(action: unknown, field: unknown, oldValue: string | null): AuditAction {
  if (typeof action === "string") {
    const known = actionWords[normalizedWord(action)];
    if (known) return known;
  }
  const fieldWord = typeof field === "string" ? normalizedWord(field) : "";
  return (fieldWord === "record" || fieldWord === "constituent") && oldValue === null
    ? "created"
    : "updated";
}

/** An audit value as text: strings trimmed (blank is null), flags, numbers, lists and objects as compact JSON. */
export function auditValue(value: unknown): string | null {
  if (typeof value === "string") return readText(value);
  if (typeof value === "boolean") return JSON.stringify(value);
  if (typeof value === "number") return Number.isFinite(value) ? JSON.stringify(value) : null;
  if (Array.isArray(value) || isObject(value)) return JSON.stringify(value);
  return null;
}

export function readAuditEntry(raw: JsonObject): ConstituentAuditEntry | null {
  const id = readText(raw.id);
  const at = firstText(raw.at, raw.createdAt);
  const field = readText(raw.field);
  if (id === null || at === null || field === null) return null;
  const oldValue = auditValue(raw.oldValue);
  return {
    id,
    at,
    field,
    actor: firstText(raw.actor, raw.actorName) ?? "Staff",
    action: auditAction(raw.action, raw.field, oldValue),
    oldValue,
    newValue: auditValue(raw.newValue),
  };
}

// --- Rules ------------------------------------------------------------------------------

function timeOf(value: string): number {
  const time = Date.parse(value);
  return Number.isFinite(time) ? time : Number.POSITIVE_INFINITY;
}

/** A copy oldest first; undated items after every dated one; equal times by id. */
export function sortActivity(items: readonly ActivityItem[]): ActivityItem[] {
  return [...items].sort((a, b) => {
    const ta = timeOf(a.at);
    const tb = timeOf(b.at);
    if (ta !== tb) return ta < tb ? -1 : 1;
    return a.id.localeCompare(b.id);
  });
}

/** The earliest appointment at or after `now`; one whose time does not parse counts as infinitely late. */
export function nextAppointment(
  appointments: readonly ConstituentAppointment[],
  now: number = Date.now(),
): ConstituentAppointment | null {
  let best: ConstituentAppointment | null = null;
  let bestTime = Number.POSITIVE_INFINITY;
  for (const appointment of appointments) {
    const time = timeOf(appointment.at);
    if (time < now) continue;
    if (best === null || time < bestTime) {
      best = appointment;
      bestTime = time;
    }
  }
  return best;
}

/** True when the profile holds nothing to show (a consent date alone does not count). */
export function isProfileEmpty(profile: ConstituentProfile): boolean {
  return (
    profile.addressLine === null &&
    profile.preferredContact === null &&
    profile.language === null &&
    profile.riding === null &&
    profile.memberSince === null &&
    profile.household === null &&
    profile.consentOnFile === null &&
    profile.labels.length === 0
  );
}

// --- Paths ------------------------------------------------------------------------------

/** The API path of a constituent (or one of its sub-resources), the id percent-encoded. */
export function constituentApiPath(
  organizationId: string,
  constituentId: string,
  rest = "",
): string {
  return withQuery(`/api/crm/constituents/${encodeURIComponent(constituentId)}${rest}`, [
    ["organizationId", organizationId],
  ]);
}

/** The page address of a constituent's record; the cases tab has no `tab`. */
export function constituentPagePath(constituentId: string, tab: RecordTab = "cases"): string {
  const path = `/dashboard/constituents/${encodeURIComponent(constituentId)}`;
  return tab === "cases" ? path : withQuery(path, [["tab", tab]]);
}

// --- Loads ------------------------------------------------------------------------------

/**
 * The request step of the record reads: no answer → "offline"; 401 or 403 →
 * the redirect to sign-in (thrown); 404 → "missing"; another non-2xx →
 * "failed". The body is the parsed JSON (null when there is none or it does
 * not parse).
 */
async function readRecord(path: string): Promise<unknown> {
  const answer = await sendRequest(path, { policy: recordPolicy });
  if (answer.status === 401 || answer.status === 403) throw redirectToLogin();
  if (!answer.ok)
    throw recordPolicy.error(answer.status === 404 ? "missing" : "failed", answer.status);
  return answer.body;
}

function failed(status: number | null = null): RecordRequestError {
  return new RecordRequestError("failed", status);
}

/** How many backfill requests are in flight at once. */
export const BACKFILL_CONCURRENCY = 6;

/** Runs `work` over `items`, at most `limit` at a time; settles when all have. */
async function eachBounded<T>(
  items: readonly T[],
  limit: number,
  work: (item: T) => Promise<void>,
) {
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const item = items[next++];
      await work(item);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
}

/** A case's contact method from its detail answer; null for any failure but a refused session. */
async function backfillContactMethod(
  organizationId: string,
  caseId: string,
): Promise<ContactMethod | null> {
  let answer: RequestAnswer;
  try {
    answer = await sendRequest(caseDetailPath(organizationId, caseId), { policy: recordPolicy });
  } catch {
    return null;
  }
  if (answer.status === 401 || answer.status === 403) throw redirectToLogin();
  if (!answer.ok || !isObject(answer.body) || !isObject(answer.body.case)) return null;
  const method = answer.body.case.contactMethod;
  return isContactMethod(method) ? method : null;
}

/**
 * A person with their cases, in server order. Counts the server leaves out
 * (or sends invalid) are derived from the cases. A case without a known
 * contact method is looked up on its own case answer (a few at a time); a
 * failed look-up leaves the method null, but a refused session fails the load.
 */
export async function loadConstituentRecord(
  organizationId: string,
  constituentId: string,
): Promise<ConstituentRecord> {
  const body = await readRecord(constituentApiPath(organizationId, constituentId));
  if (!isObject(body) || !isObject(body.constituent) || !Array.isArray(body.cases)) throw failed();
  const person = readPerson(body.constituent);
  if (person === null) throw failed();
  const cases = readList(body.cases, readCaseSummary);
  const closed = cases.filter((c) => normalizeCaseStatus(c.status) === "closed").length;
  const openCaseCount = readCount(body.openCaseCount) ?? cases.length - closed;
  const closedCaseCount = readCount(body.closedCaseCount) ?? closed;

  const unknown = cases.filter((c) => c.contactMethod === null);
  let refusal: unknown = null;
  await eachBounded(unknown, BACKFILL_CONCURRENCY, async (summary) => {
    if (refusal !== null) return;
    try {
      summary.contactMethod = await backfillContactMethod(organizationId, summary.id);
    } catch (error) {
      refusal = error;
    }
  });
  if (refusal !== null) throw refusal;
  return { person, openCaseCount, closedCaseCount, cases };
}

export async function loadConstituentProfile(
  organizationId: string,
  constituentId: string,
): Promise<ConstituentProfile> {
  const body = await readRecord(constituentApiPath(organizationId, constituentId, "/profile"));
  if (!isObject(body)) throw failed();
  return readProfile(body);
}

/** The list of a list read: the answer itself, or the array under `key`; anything else fails. */
function listOf(body: unknown, key: string): unknown[] {
  if (Array.isArray(body)) return body;
  if (isObject(body) && Array.isArray(body[key])) return body[key] as unknown[];
  throw failed();
}

/** A loader of one of a record's lists: the request under `rest`, its array under `key`, each item read by `read`. */
function recordList<T>(rest: string, key: string, read: (raw: JsonObject) => T | null) {
  return async (organizationId: string, constituentId: string): Promise<T[]> => {
    const body = await readRecord(constituentApiPath(organizationId, constituentId, rest));
    return readList(listOf(body, key), read);
  };
}

const activityList = recordList("/activity", "items", readActivityItem);
const documentList = recordList("/documents", "documents", readDocument);
const appointmentList = recordList("/appointments", "appointments", readAppointment);
const auditList = recordList("/audit", "entries", readAuditEntry);

export async function loadConstituentActivity(
  organizationId: string,
  constituentId: string,
): Promise<{ items: ActivityItem[] }> {
  return { items: await activityList(organizationId, constituentId) };
}

export async function loadConstituentDocuments(
  organizationId: string,
  constituentId: string,
): Promise<{ documents: ConstituentDocument[] }> {
  return { documents: await documentList(organizationId, constituentId) };
}

export async function loadConstituentAppointments(
  organizationId: string,
  constituentId: string,
): Promise<{ appointments: ConstituentAppointment[] }> {
  return { appointments: await appointmentList(organizationId, constituentId) };
}

export async function loadConstituentAudit(
  organizationId: string,
  constituentId: string,
): Promise<{ entries: ConstituentAuditEntry[] }> {
  return { entries: await auditList(organizationId, constituentId) };
}

// --- The register and the search --------------------------------------------------------

/** Rows per page of the register. */
export const REGISTER_PAGE_SIZE = 25;

export interface RegisterRow {
  id: string;
  preferredName: string | null;
  firstName: string | null;
  lastName: string | null;
  email: string | null;
  phone: string | null;
  city: string | null;
  province: string | null;
  openCaseCount: number;
  closedCaseCount: number;
}

export interface RegisterPage {
  rows: RegisterRow[];
  /** Matching constituents; null when the server sent no valid count. */
  total: number | null;
  pageCount: number;
}

export function registerPath(organizationId: string, page: number, search: string): string {
  return withQuery("/api/crm/constituents/list", [
    ["organizationId", organizationId],
    ["page", page],
    ["search", search === "" ? undefined : search],
  ]);
}

function readRegisterRow(raw: JsonObject): RegisterRow | null {
  const id = readText(raw.id);
  if (id === null) return null;
  return {
    id,
    preferredName: readText(raw.preferredName),
    firstName: readText(raw.firstName),
    lastName: readText(raw.lastName),
    email: readText(raw.email),
    phone: readText(raw.phone),
    city: readText(raw.city),
    province: readText(raw.province),
    openCaseCount: readCount(raw.openCaseCount) ?? 0,
    closedCaseCount: readCount(raw.closedCaseCount) ?? 0,
  };
}

/** Reads a register answer: rows from `data` when it is a list, else none; `pageCount` 1 when absent. */
export function readRegisterPage(body: unknown): RegisterPage {
  const source = isObject(body) ? body : {};
  const pageCount = readCount(source.pageCount);
  return {
    rows: readList(source.data, readRegisterRow),
    total: readCount(source.total),
    pageCount: pageCount !== null && pageCount >= 1 ? Math.floor(pageCount) : 1,
  };
}

/** The 1-based page of an address's `page`: 1 when absent, unparseable or below 1. */
export function parsePage(value: string | null): number {
  if (value === null || !/^\s*\d+\s*$/.test(value)) return 1;
  const page = Number.parseInt(value, 10);
  return Number.isSafeInteger(page) && page >= 1 ? page : 1;
}

/** The footer's "first–last of total", or null when there is nothing to count. */
export function registerRange(page: number, rows: number, total: number | null): string | null {
  if (total === null || total === 0 || rows === 0) return null;
  const first = (page - 1) * REGISTER_PAGE_SIZE + 1;
  const last = Math.min(total, first + rows - 1);
  const number = (n: number) => n.toLocaleString();
  return `${number(first)}–${number(last)} of ${number(total)}`;
}

/** A constituent as the search gives it (the new case dialog's choices). */
export interface ConstituentOption {
  id: string;
  preferredName: string | null;
  firstName: string | null;
  lastName: string | null;
  email: string | null;
  phone: string | null;
  city: string | null;
  province: string | null;
  /** Known where the person comes from their record. */
  openCaseCount?: number;
  closedCaseCount?: number;
}

/**
 * Constituents matching a name, e-mail address or phone number (the office's
 * first ones when the text is blank). No answer → "offline", 401 or 403 →
 * "unauthorized" (401 forgets the window's case data), anything else that is
 * not a 2xx list → "failed".
 */
export async function searchConstituents(
  organizationId: string,
  search: string,
): Promise<ConstituentOption[]> {
  const text = search.trim();
  const answer = await sendRequest(
    withQuery("/api/crm/constituents", [
      ["organizationId", organizationId],
      ["search", text === "" ? undefined : text],
    ]),
    { policy: searchPolicy },
  );
  if (!answer.ok || !Array.isArray(answer.body)) throw failed(answer.status);
  return readList(answer.body, (raw) => {
    const id = readText(raw.id);
    if (id === null) return null;
    return {
      id,
      preferredName: readText(raw.preferredName),
      firstName: readText(raw.firstName),
      lastName: readText(raw.lastName),
      email: readText(raw.email),
      phone: readText(raw.phone),
      city: readText(raw.city),
      province: readText(raw.province),
    };
  });
}

// --- E-mail -----------------------------------------------------------------------------

/**
 * A mailto: URI that names exactly one recipient: the local part and the
 * domain are percent-encoded, so an address holding "?", "&" or "#" cannot add
 * recipients, headers or text.
 */
export function mailtoUri(address: string): string {
  const at = address.lastIndexOf("@");
  if (at <= 0) return `mailto:${encodeURIComponent(address)}`;
  return `mailto:${encodeURIComponent(address.slice(0, at))}@${encodeURIComponent(address.slice(at + 1))}`;
}

/**
 * Hands a mailto: link to the desktop's mail handler. Call it only from a
 * click or key handler: the shell lets mail links leave only on a user
 * gesture, and the window itself stays where it is.
 */
export function openMailto(address: string): void {
  const link = document.createElement("a");
  link.href = mailtoUri(address);
  link.rel = "noopener";
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
}
