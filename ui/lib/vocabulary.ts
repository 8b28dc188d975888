// The case vocabulary every screen shares: statuses (with the older words the
// server may still send), priorities, contact methods, the colour tones of
// their badges, date and age formatting, and the constituent display name.

import type { CSSProperties } from "react";

export const tones = [
  "slate",
  "violet",
  "amber",
  "orange",
  "sky",
  "cyan",
  "indigo",
  "rose",
  "emerald",
] as const;

export type Tone = (typeof tones)[number];

export type CaseStatus =
  | "need_more_info"
  | "call"
  | "waiting_on_client"
  | "waiting_on_department"
  | "submit_to_department"
  | "send_update"
  | "review"
  | "hold"
  | "closed";

export interface CaseStatusInfo {
  value: CaseStatus;
  label: string;
  tone: Tone;
}

/** The nine statuses, in the order of every status menu and board column. */
export const caseStatuses: readonly CaseStatusInfo[] = [
  { value: "need_more_info", label: "Need more info", tone: "slate" },
  { value: "call", label: "Call", tone: "violet" },
  { value: "waiting_on_client", label: "Waiting on client", tone: "amber" },
  { value: "waiting_on_department", label: "Waiting on department", tone: "orange" },
  { value: "submit_to_department", label: "Submit to department", tone: "sky" },
  { value: "send_update", label: "Send update", tone: "cyan" },
  { value: "review", label: "Review", tone: "indigo" },
  { value: "hold", label: "Hold", tone: "rose" },
  { value: "closed", label: "Closed", tone: "emerald" },
];

/** The statuses the case list offers as filters after "All". */
export const queueFilterStatuses: readonly CaseStatus[] = [
  "need_more_info",
  "waiting_on_client",
  "waiting_on_department",
  "closed",
];

/** Older status words, read as the current status they became. */
export const legacyStatusAliases: Readonly<Record<string, CaseStatus>> = {
  open: "need_more_info",
  backlog: "need_more_info",
  in_progress: "call",
  blocked: "hold",
  waiting_on_constituent: "waiting_on_client",
  waiting_on_external: "waiting_on_department",
  resolved: "closed",
  complete: "closed",
  archived: "closed",
};

const statusByValue = new Map<string, CaseStatusInfo>(caseStatuses.map((s) => [s.value, s]));

export function isCaseStatus(value: unknown): value is CaseStatus {
  return typeof value === "string" && statusByValue.has(value);
}

export function normalizeCaseStatus(value: unknown): CaseStatus {
  if (isCaseStatus(value)) return value;
  if (typeof value === "string" && Object.hasOwn(legacyStatusAliases, value)) {
    return legacyStatusAliases[value];
  }
  return "need_more_info";
}

export function caseStatusLabel(value: unknown): string {
  return statusByValue.get(normalizeCaseStatus(value))!.label;
}

export function caseStatusTone(value: unknown): Tone {
  return statusByValue.get(normalizeCaseStatus(value))!.tone;
}

/** "closed" is the only finished status. */
export function isClosedStatus(value: unknown): boolean {
  return normalizeCaseStatus(value) === "closed";
}

export type CasePriority = "low" | "normal" | "high" | "urgent";

export const casePriorities: readonly { value: CasePriority; label: string }[] = [
  { value: "low", label: "Low" },
  { value: "normal", label: "Normal" },
  { value: "high", label: "High" },
  { value: "urgent", label: "Urgent" },
];

export function priorityLabel(value: unknown): string {
  const found = casePriorities.find((p) => p.value === value);
  return (found ?? casePriorities[1]).label;
}

export function priorityTone(value: unknown): Tone {
  if (value === "urgent") return "rose";
  if (value === "high") return "orange";
  return "slate";
}

export type ContactMethod = "phone" | "email" | "mail" | "walk_in" | "other";

export const contactMethodLabels: Readonly<Record<ContactMethod, string>> = {
  phone: "Phone",
  email: "Email",
  mail: "Mail",
  walk_in: "Walk-in",
  other: "Other",
};

export const NOT_RECORDED = "Not recorded";

export function isContactMethod(value: unknown): value is ContactMethod {
  return typeof value === "string" && Object.hasOwn(contactMethodLabels, value);
}

export interface ContactMethodOption {
  value: ContactMethod;
  label: string;
  /** The number key that picks it in the new case dialog. */
  key: string;
}

/** The five methods in their own order, which the number keys follow. */
export const contactMethods: readonly ContactMethodOption[] = (
  ["phone", "email", "mail", "walk_in", "other"] as const
).map((value, index) => ({ value, label: contactMethodLabels[value], key: String(index + 1) }));

export function parseContactMethod(value: unknown): ContactMethod | null {
  return isContactMethod(value) ? value : null;
}

/** The method's label, or "Not recorded" for anything that is not one of the five. */
export function contactMethodLabel(value: unknown): string {
  return isContactMethod(value) ? contactMethodLabels[value] : NOT_RECORDED;
}

/**
 * Badge colours per tone, as the theme's custom properties (`--tone-<tone>-*`
 * in the stylesheets): the lightest tint behind, a dark step as text, a pale
 * ring; the dark theme inverts the steps.
 */
export function toneColors(tone: Tone): { background: string; text: string; ring: string } {
  return {
    background: `var(--tone-${tone}-background)`,
    text: `var(--tone-${tone}-foreground)`,
    ring: `var(--tone-${tone}-ring)`,
  };
}

/** Style of a status or priority badge in the given tone. */
export function toneStyle(tone: Tone): CSSProperties {
  const c = toneColors(tone);
  return { background: c.background, color: c.text, boxShadow: `inset 0 0 0 1px ${c.ring}` };
}

/** Office roles that may administer the office (labels, templates). */
export function isOfficeAdmin(role: unknown): boolean {
  return role === "admin" || role === "platform_admin";
}

const mediumDate = new Intl.DateTimeFormat(undefined, { dateStyle: "medium" });

function parseTime(value: unknown): number | null {
  if (value === null || value === undefined || value === "") return null;
  if (typeof value !== "string" && typeof value !== "number" && !(value instanceof Date))
    return null;
  const time = value instanceof Date ? value.getTime() : new Date(value).getTime();
  return Number.isFinite(time) ? time : null;
}

/** The date in the user's locale, medium style; "—" for an empty or unreadable value. */
export function formatDate(value: unknown): string {
  const time = parseTime(value);
  return time === null ? "—" : mediumDate.format(new Date(time));
}

/** Compact age of a timestamp ("now", "5m", "3h", "2d", "2w", "4mo", "2y"); "" when unreadable. */
export function formatRelativeTime(value: unknown, now: number = Date.now()): string {
  const time = parseTime(value);
  if (time === null) return "";
  const elapsed = now - time;
  if (elapsed < 60_000) return "now";
  // Math.round rounds halves upwards, as every step here wants.
  const minutes = Math.round(elapsed / 60_000);
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.round(elapsed / 3_600_000);
  if (hours < 24) return `${hours}h`;
  const days = Math.round(elapsed / 86_400_000);
  if (days < 14) return `${days}d`;
  const weeks = Math.round(days / 7);
  if (weeks < 8) return `${weeks}w`;
  const months = Math.round(days / 30);
  if (months < 18) return `${months}mo`;
  return `${Math.round(days / 365)}y`;
}

export interface ConstituentNameFields {
  preferredName?: string | null;
  constituentPreferredName?: string | null;
  firstName?: string | null;
  constituentFirstName?: string | null;
  lastName?: string | null;
  constituentLastName?: string | null;
}

export const UNNAMED_CONSTITUENT = "Unnamed constituent";

function trimmed(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

/** The name a constituent is shown under: preferred name, else first and last name, else "Unnamed constituent". */
export function constituentDisplayName(record: ConstituentNameFields | null | undefined): string {
  if (!record) return UNNAMED_CONSTITUENT;
  const preferred = trimmed(record.preferredName) || trimmed(record.constituentPreferredName);
  if (preferred) return preferred;
  const first = record.firstName ?? record.constituentFirstName;
  const last = record.lastName ?? record.constituentLastName;
  const full = [first, last]
    .filter((part): part is string => typeof part === "string" && part !== "")
    .join(" ");
  return full || UNNAMED_CONSTITUENT;
}
