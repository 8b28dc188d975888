// How a constituent's record reads on its page: the summary line, the
// preferred contact, the side column's texts, times of appointments and
// audit entries, audit labels and order, documents' order, and activity
// turned into timeline entries.
//
//   summaryLine(record.person, profile);            // "613-555-0101 · ana@example.test · 12 Elm St, Hull QC, J8X 1A1"
//   auditFieldLabel("postalCode");                  // "Postal code"

import type {
  ActivityItem,
  AuditAction,
  ConstituentAuditEntry,
  ConstituentDocument,
  ConstituentPerson,
  ConstituentProfile,
} from "./constituents";
import type { TimelineEntry } from "./timeline";
import { contactMethodLabels, formatDate, isContactMethod } from "./vocabulary";

function timeOf(value: string | null): number | null {
  if (value === null) return null;
  const time = Date.parse(value);
  return Number.isFinite(time) ? time : null;
}

/** "Prefers " and the method's label in lower case, or the stored value as it is. */
export function preferredContactText(value: string): string {
  return `Prefers ${isContactMethod(value) ? contactMethodLabels[value].toLowerCase() : value}`;
}

/** Address line, then "city province", then the postal code; absent parts left out. */
export function addressText(
  person: ConstituentPerson,
  profile: ConstituentProfile | null,
): string | null {
  const place = [person.city, person.province].filter((p): p is string => p !== null).join(" ");
  const parts = [profile?.addressLine ?? null, place || null, person.postalCode].filter(
    (p): p is string => p !== null,
  );
  return parts.length > 0 ? parts.join(", ") : null;
}

/** The header's line: phone, e-mail, address, preferred contact, language; profile parts once it loaded. */
export function summaryLine(person: ConstituentPerson, profile: ConstituentProfile | null): string {
  return [
    person.phone,
    person.email,
    addressText(person, profile),
    profile?.preferredContact ? preferredContactText(profile.preferredContact) : null,
    profile?.language ?? null,
  ]
    .filter((p): p is string => p !== null)
    .join(" · ");
}

/** "Yes · <date>", "Yes", "No", or "—" when the server says nothing. */
export function consentText(profile: ConstituentProfile): string {
  if (profile.consentOnFile === null) return "—";
  if (!profile.consentOnFile) return "No";
  return profile.consentAt ? `Yes · ${formatDate(profile.consentAt)}` : "Yes";
}

/** Short month and year; the raw text when it does not parse; "—" when absent. */
export function memberSinceText(value: string | null, locale?: string): string {
  if (value === null) return "—";
  const time = timeOf(value);
  if (time === null) return value;
  return new Date(time).toLocaleDateString(locale, { month: "short", year: "numeric" });
}

/** "Tue, Mar 4 · 9:05" in the locale's words; "—" when the time does not parse. */
export function appointmentTimeText(value: string, locale?: string): string {
  const time = timeOf(value);
  if (time === null) return "—";
  const date = new Date(time);
  const day = date.toLocaleDateString(locale, { weekday: "short", month: "short", day: "numeric" });
  const clock = date.toLocaleTimeString(locale, { hour: "numeric", minute: "2-digit" });
  return `${day} · ${clock}`;
}

/** "Mar 4, 2026 · 9:05" in the locale's words; "—" when the time does not parse. */
export function auditTimeText(value: string, locale?: string): string {
  const time = timeOf(value);
  if (time === null) return "—";
  const date = new Date(time);
  const day = date.toLocaleDateString(locale, { month: "short", day: "numeric", year: "numeric" });
  const clock = date.toLocaleTimeString(locale, { hour: "numeric", minute: "2-digit" });
  return `${day} · ${clock}`;
}

export const auditActionLabels: Readonly<Record<AuditAction, string>> = {
  created: "Created",
  updated: "Updated",
  deleted: "Deleted",
  archived: "Archived",
  merged: "Merged",
};

const auditFieldLabels: Readonly<Record<string, string>> = {
  phone: "Phone",
  email: "Email",
  contact_method: "Preferred contact",
  preferred_contact: "Preferred contact",
  address: "Address",
  address_line: "Address",
  language: "Language",
  record: "Record",
  constituent: "Record",
  household: "Household",
  riding: "Riding",
  city: "City",
  province: "Province",
  postal_code: "Postal code",
  consent: "Consent",
  consent_on_file: "Consent",
  labels: "Labels",
  first_name: "First name",
  last_name: "Last name",
  name: "Name",
};

/** A field key as snake case: "postalCode" and "postal-code" both give "postal_code". */
export function normalizeFieldKey(field: string): string {
  return field
    .trim()
    .replace(/([a-z0-9])([A-Z])/g, "$1_$2")
    .replace(/[ -]+/g, "_")
    .toLowerCase();
}

/** The field's label, or the raw key with its underscores as spaces. */
export function auditFieldLabel(field: string): string {
  return auditFieldLabels[normalizeFieldKey(field)] ?? field.replace(/_/g, " ");
}

/** A value as the audit table shows it: contact methods by label for the contact fields, "—" for none. */
export function auditValueText(field: string, value: string | null): string {
  if (value === null) return "—";
  const key = normalizeFieldKey(field);
  if ((key === "contact_method" || key === "preferred_contact") && isContactMethod(value)) {
    return contactMethodLabels[value];
  }
  return value;
}

/** Where a value may break: just before an at sign that is not its first character. */
export function breakBeforeAt(value: string): [string, string] | null {
  const at = value.indexOf("@", 1);
  return at > 0 ? [value.slice(0, at), value.slice(at)] : null;
}

/** Newest first; entries whose time does not parse after every dated one, in their own order. */
export function sortAuditEntries(
  entries: readonly ConstituentAuditEntry[],
): ConstituentAuditEntry[] {
  return entries
    .map((entry, index) => ({ entry, index, time: timeOf(entry.at) }))
    .sort((a, b) => {
      if (a.time !== null && b.time !== null && a.time !== b.time) return b.time - a.time;
      if (a.time === null && b.time !== null) return 1;
      if (b.time === null && a.time !== null) return -1;
      return a.index - b.index;
    })
    .map(({ entry }) => entry);
}

/** Newest first by `createdAt`; a document without a date counts as the oldest. */
export function sortDocuments(documents: readonly ConstituentDocument[]): ConstituentDocument[] {
  const key = (doc: ConstituentDocument) => timeOf(doc.createdAt) ?? Number.NEGATIVE_INFINITY;
  return [...documents].sort((a, b) => (key(a) > key(b) ? -1 : key(a) < key(b) ? 1 : 0));
}

/** One activity item as a timeline entry. */
export function activityEntry(item: ActivityItem): TimelineEntry {
  const base = {
    id: item.id,
    at: item.at,
    ...(item.title !== "" ? { caseTitle: item.title } : {}),
  };
  switch (item.kind) {
    case "case":
      return { ...base, kind: "opened", author: item.actor };
    case "call":
    case "email":
      return {
        ...base,
        kind: item.kind,
        author: item.actor ?? "Staff",
        counterpart: item.counterparty,
        body: item.body ?? "",
      };
    case "interaction":
      return item.status !== null
        ? { ...base, kind: "status", author: item.actor ?? "Staff", from: null, to: item.status }
        : { ...base, kind: "note", author: item.actor ?? "Staff", body: item.body ?? "" };
  }
}
