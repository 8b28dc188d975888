// Outside contacts: the office's people and offices at departments, ministries,
// municipalities, agencies and businesses. This module is the one reading rule
// for contact records wherever they arrive (the contacts screens, a case's
// linked contacts, the composer's recipients), the texts the screens build
// from them, the form of the contact dialog, and the contact requests. Ids are
// percent-encoded in every API path and page path.
//
//   const list = await loadJson(contactsPath(org, "passport"), { read: readContactList });
//   const saved = await saveContact(org, form); // { id } or { id: null } for a 2xx without JSON

import { isObject, readText, type JsonObject } from "./inboxRecords";
import { withQuery } from "./query";
import { RequestError, requestPolicy, sendRequest } from "./request";
import { caseStatuses, constituentDisplayName, type Tone } from "./vocabulary";

// --- Kinds -----------------------------------------------------------------------------

export const contactKinds: readonly { value: string; label: string }[] = [
  { value: "government_office", label: "Government office" },
  { value: "ministry", label: "Ministry" },
  { value: "municipality", label: "Municipality" },
  { value: "nonprofit", label: "Nonprofit" },
  { value: "business", label: "Business" },
  { value: "individual", label: "Individual" },
  { value: "other", label: "Other" },
];

/** The kind's label; a kind outside the table is shown as sent. */
export function contactKindLabel(kind: string): string {
  return contactKinds.find((k) => k.value === kind)?.label ?? kind;
}

// --- Records ---------------------------------------------------------------------------

export const UNNAMED_CONTACT = "Unnamed contact";

/** A contact as every screen reads it; texts are trimmed, blank ones are null. */
export interface ContactRecord {
  id: string;
  name: string;
  kind: string | null;
  title: string | null;
  organizationName: string | null;
  email: string | null;
  phone: string | null;
  website: string | null;
  addressLine1: string | null;
  city: string | null;
  province: string | null;
  postalCode: string | null;
  notes: string | null;
  /** The contact's role in a case, where the record comes with a case. */
  role: string | null;
}

function readId(value: unknown): string | null {
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return readText(value);
}

/**
 * A contact from its JSON, or null when it has no id. A blank or missing name
 * reads "Unnamed contact", so a contact linked to a case is never hidden.
 */
export function readContactRecord(raw: unknown): ContactRecord | null {
  if (!isObject(raw)) return null;
  const id = readId(raw.id);
  if (id === null) return null;
  return {
    id,
    name: readText(raw.name) ?? UNNAMED_CONTACT,
    kind: readText(raw.kind),
    title: readText(raw.title),
    organizationName: readText(raw.organizationName),
    email: readText(raw.email),
    phone: readText(raw.phone),
    website: readText(raw.website),
    addressLine1: readText(raw.addressLine1),
    city: readText(raw.city),
    province: readText(raw.province),
    postalCode: readText(raw.postalCode),
    notes: readText(raw.notes),
    role: readText(raw.role),
  };
}

/** The readable contacts of a list, in order. */
export function readContactRecords(raw: unknown): ContactRecord[] {
  if (!Array.isArray(raw)) return [];
  return raw.map(readContactRecord).filter((c): c is ContactRecord => c !== null);
}

function readCount(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}

/** One card of the contacts list. */
export interface ContactSummary {
  id: string;
  name: string;
  title: string | null;
  organizationName: string | null;
  kind: string;
  caseCount: number;
  openCaseCount: number;
}

function summaryOf(raw: JsonObject, record: ContactRecord): ContactSummary {
  return {
    id: record.id,
    name: record.name,
    title: record.title,
    organizationName: record.organizationName,
    kind: record.kind ?? "other",
    caseCount: readCount(raw.caseCount),
    openCaseCount: readCount(raw.openCaseCount),
  };
}

/** The cards of a list answer (a bare array), or null when the answer is not a list. */
export function readContactList(body: unknown): ContactSummary[] | null {
  if (!Array.isArray(body)) return null;
  const list: ContactSummary[] = [];
  for (const raw of body) {
    const record = readContactRecord(raw);
    if (record !== null && isObject(raw)) list.push(summaryOf(raw, record));
  }
  return list;
}

/** A case that involves the contact. */
export interface ContactCase {
  id: string;
  title: string;
  status: string;
  openedAt: string | null;
  role: string | null;
  constituentName: string;
}

export interface ContactDetail {
  contact: ContactRecord & { kind: string };
  caseCount: number;
  statusCounts: Record<string, number>;
  cases: ContactCase[];
}

/** The detail answer, or null when it has no `contact` with an id. */
export function readContactDetail(body: unknown): ContactDetail | null {
  if (!isObject(body)) return null;
  const contact = readContactRecord(body.contact);
  if (contact === null) return null;
  const cases: ContactCase[] = [];
  for (const raw of Array.isArray(body.cases) ? body.cases : []) {
    if (!isObject(raw)) continue;
    const id = readId(raw.id);
    if (id === null) continue;
    cases.push({
      id,
      title: readText(raw.title) ?? "Untitled case",
      status: readText(raw.status) ?? "need_more_info",
      openedAt: readText(raw.openedAt),
      role: readText(raw.role),
      constituentName: constituentDisplayName(raw),
    });
  }
  const statusCounts: Record<string, number> = {};
  if (isObject(body.statusCounts)) {
    for (const [status, count] of Object.entries(body.statusCounts)) {
      const n = readCount(count);
      if (n > 0) statusCounts[status] = n;
    }
  }
  return {
    contact: { ...contact, kind: contact.kind ?? "other" },
    caseCount: typeof body.caseCount === "number" ? readCount(body.caseCount) : cases.length,
    statusCounts,
    cases,
  };
}

// --- Texts -----------------------------------------------------------------------------

/** "1 case", "3 cases". */
export function caseCountText(count: number): string {
  return `${count} ${count === 1 ? "case" : "cases"}`;
}

/** The end of the list header: "12 contacts", "1 contact", or "Contacts" when none or not loaded. */
export function contactCountText(count: number | null): string {
  if (count === null || count === 0) return "Contacts";
  return `${count} ${count === 1 ? "contact" : "contacts"}`;
}

/** Title and organisation joined by " · ", or null when both are absent. */
export function contactSubtitle(contact: {
  title: string | null;
  organizationName: string | null;
}): string | null {
  const parts = [contact.title, contact.organizationName].filter((p): p is string => p !== null);
  return parts.length > 0 ? parts.join(" · ") : null;
}

/** The address line, city, province and postal code that are present; null without a line or a city. */
export function contactAddress(contact: ContactRecord): string | null {
  if (contact.addressLine1 === null && contact.city === null) return null;
  return [contact.addressLine1, contact.city, contact.province, contact.postalCode]
    .filter((p): p is string => p !== null)
    .join(", ");
}

/** One chip per case status with linked cases, in the statuses' own order; other keys are ignored. */
export function statusCountChips(
  statusCounts: Readonly<Record<string, number>>,
): { status: string; label: string; tone: Tone; count: number }[] {
  return caseStatuses
    .filter((s) => (statusCounts[s.value] ?? 0) > 0)
    .map((s) => ({ status: s.value, label: s.label, tone: s.tone, count: statusCounts[s.value] }));
}

/**
 * A `mailto:` address for the desktop's mail handler. The address is
 * percent-encoded as a mailto URI requires, so "?", "&", "#", "," or "%" in it
 * can add no recipient, subject or body; "@" stays readable. Null for a blank address.
 */
export function mailtoUri(address: string): string | null {
  const trimmed = address.trim();
  if (trimmed === "") return null;
  return `mailto:${encodeURIComponent(trimmed).replace(/%40/g, "@")}`;
}

// --- Paths -----------------------------------------------------------------------------

/** The list request; the trimmed search is left out when empty. */
export function contactsPath(organizationId: string, search = ""): string {
  const text = search.trim();
  return withQuery("/api/crm/contacts", { organizationId, search: text === "" ? null : text });
}

export function contactPath(organizationId: string, contactId: string): string {
  return withQuery(`/api/crm/contacts/${encodeURIComponent(contactId)}`, { organizationId });
}

export const CONTACTS_PAGE = "/dashboard/contacts";

export function contactPagePath(contactId: string): string {
  return `${CONTACTS_PAGE}/${encodeURIComponent(contactId)}`;
}

// --- Form ------------------------------------------------------------------------------

export interface ContactForm {
  /** Set when an existing contact is edited. */
  id?: string;
  kind: string;
  name: string;
  title: string;
  organizationName: string;
  email: string;
  phone: string;
  website: string;
  addressLine1: string;
  city: string;
  province: string;
  postalCode: string;
  notes: string;
}

export type ContactFormField = Exclude<keyof ContactForm, "id">;

export function newContactForm(): ContactForm {
  return {
    kind: "government_office",
    name: "",
    title: "",
    organizationName: "",
    email: "",
    phone: "",
    website: "",
    addressLine1: "",
    city: "",
    province: "",
    postalCode: "",
    notes: "",
  };
}

/** The edit form of a contact: its values, an empty text for each absent one. */
export function editContactForm(contact: ContactRecord): ContactForm {
  return {
    id: contact.id,
    kind: contact.kind ?? "other",
    name: contact.name,
    title: contact.title ?? "",
    organizationName: contact.organizationName ?? "",
    email: contact.email ?? "",
    phone: contact.phone ?? "",
    website: contact.website ?? "",
    addressLine1: contact.addressLine1 ?? "",
    city: contact.city ?? "",
    province: contact.province ?? "",
    postalCode: contact.postalCode ?? "",
    notes: contact.notes ?? "",
  };
}

/** A contact may be saved once its name holds more than spaces. */
export function canSaveContact(form: ContactForm): boolean {
  return form.name.trim() !== "";
}

/** The saved body: exactly the twelve fields, as typed. */
export function contactFormBody(form: ContactForm): Record<ContactFormField, string> {
  return {
    kind: form.kind,
    name: form.name,
    organizationName: form.organizationName,
    title: form.title,
    email: form.email,
    phone: form.phone,
    website: form.website,
    addressLine1: form.addressLine1,
    city: form.city,
    province: form.province,
    postalCode: form.postalCode,
    notes: form.notes,
  };
}

// --- Saving ----------------------------------------------------------------------------

/** The contacts client's error: "offline" when no answer came, else "failed". */
export class ContactRequestError extends RequestError {
  constructor(reason: "offline" | "failed", status: number | null = null) {
    super(reason, status);
    this.name = "ContactRequestError";
  }
}

// A refused session on save is an ordinary failure: the dialog keeps the form.
const savePolicy = requestPolicy({
  sessionRefusal: "answer",
  error: (reason, status) =>
    new ContactRequestError(reason === "offline" ? "offline" : "failed", status),
});

/**
 * Creates (no id) or updates (with id) a contact. Any 2xx is saved: the id is
 * the answer's `id`, else the edited contact's, else null (a create whose
 * answer is not the contact's JSON). Throws `ContactRequestError` otherwise.
 */
export async function saveContact(
  organizationId: string,
  form: ContactForm,
): Promise<{ id: string | null }> {
  const editing = form.id !== undefined && form.id !== "";
  const path = editing
    ? `/api/crm/contacts/${encodeURIComponent(form.id as string)}`
    : "/api/crm/contacts";
  const answer = await sendRequest(path, {
    method: editing ? "PATCH" : "POST",
    query: { organizationId },
    json: contactFormBody(form),
    policy: savePolicy,
  });
  if (!answer.ok) throw new ContactRequestError("failed", answer.status);
  const returned = isObject(answer.body) ? readId(answer.body.id) : null;
  return { id: returned ?? (editing ? (form.id as string) : null) };
}
