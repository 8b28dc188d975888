// What happened on a case, as timeline entries: built from the case's notes,
// calls and e-mails, status changes and files (plus entries still being
// saved), told as one sentence each, and grouped by the local calendar day.
//
//   const entries = caseTimelineEntries(detail, pending);
//   for (const day of groupTimelineByDay(entries, new Date())) render(day.heading, day.entries);

import { isObject, readText } from "./inboxRecords";
import { caseStatusLabel } from "./vocabulary";

export type TimelineKind = "call" | "email" | "note" | "status" | "document" | "opened";

export interface TimelineEntry {
  kind: TimelineKind;
  /** Unique within one list. */
  id: string;
  /** ISO timestamp. */
  at: string;
  /** The staff member; may be absent for files and opened cases. */
  author?: string | null;
  body?: string;
  /** The person called or e-mailed. */
  counterpart?: string | null;
  from?: string | null;
  to?: string | null;
  filename?: string;
  /** The case the entry belongs to, in lists spanning several cases. */
  caseTitle?: string | null;
  /** True while the entry is being saved. */
  pending?: boolean;
}

export interface TimelineFilter {
  id: "all" | TimelineKind;
  label: string;
}

/** The kind filters, in the order they are offered. */
export const timelineFilters: readonly TimelineFilter[] = [
  { id: "all", label: "All" },
  { id: "call", label: "Calls" },
  { id: "email", label: "Emails" },
  { id: "note", label: "Notes" },
  { id: "status", label: "Status" },
  { id: "document", label: "Files" },
  { id: "opened", label: "Cases opened" },
];

/** An entry the composer is still saving: a note, or a call or e-mail with its counterpart. */
export interface PendingTimelineEntry {
  id: string;
  at: string;
  body: string;
  author: string;
  /** "phone_call" or "email" for an interaction; absent for a note. */
  type?: "phone_call" | "email" | null;
  counterpart?: string | null;
}

function list(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value) ? value.filter(isObject) : [];
}

function textOr(value: unknown, fallback: string): string {
  return readText(value) ?? fallback;
}

function bodyText(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/**
 * The timeline of one case detail answer: its notes, interactions (a
 * "phone_call" is a call, anything else an e-mail), status events and files
 * with a date, then the composer's pending entries. Entries without an id are
 * left out; the order is the timeline's business.
 */
export function caseTimelineEntries(
  detail: Record<string, unknown>,
  pending: readonly PendingTimelineEntry[] = [],
): TimelineEntry[] {
  const entries: TimelineEntry[] = [];
  for (const note of list(detail.notes)) {
    const id = readText(note.id);
    if (id === null) continue;
    entries.push({
      kind: "note",
      id: `note-${id}`,
      at: textOr(note.createdAt, ""),
      author: textOr(note.createdByName, "Staff"),
      body: bodyText(note.body),
    });
  }
  for (const item of list(detail.interactions)) {
    const id = readText(item.id);
    if (id === null) continue;
    entries.push({
      kind: item.type === "phone_call" ? "call" : "email",
      id: `interaction-${id}`,
      at: textOr(item.occurredAt, ""),
      author: textOr(item.staffName, "Staff"),
      counterpart: readText(item.externalContactName),
      body: bodyText(item.body),
    });
  }
  for (const event of list(detail.statusEvents)) {
    const id = readText(event.id);
    if (id === null) continue;
    entries.push({
      kind: "status",
      id: `status-${id}`,
      at: textOr(event.createdAt, ""),
      author: readText(event.actorName),
      from: readText(event.fromStatus),
      to: readText(event.toStatus),
    });
  }
  for (const doc of list(detail.documents)) {
    const id = readText(doc.id);
    const at = readText(doc.uploadedAt) ?? readText(doc.createdAt);
    if (id === null || at === null) continue;
    entries.push({
      kind: "document",
      id: `document-${id}`,
      at,
      author: readText(doc.uploadedByName),
      filename: textOr(doc.filename, "Untitled file"),
    });
  }
  for (const item of pending) {
    entries.push({
      kind: item.type === "phone_call" ? "call" : item.type === "email" ? "email" : "note",
      id: item.id,
      at: item.at,
      author: item.author,
      body: item.body,
      counterpart: item.type ? (item.counterpart ?? null) : undefined,
      pending: true,
    });
  }
  return entries;
}

/**
 * The sentence of an entry. Replies are recorded on the case, not sent from
 * here, so an e-mail entry says it was logged.
 */
export function timelineSentence(entry: TimelineEntry): string {
  const author = readText(entry.author);
  switch (entry.kind) {
    case "call":
      return entry.counterpart
        ? `${author ?? "Staff"} logged a call with ${entry.counterpart}`
        : `${author ?? "Staff"} logged a call`;
    case "email":
      return entry.counterpart
        ? `${author ?? "Staff"} logged an email to ${entry.counterpart}`
        : `${author ?? "Staff"} logged an email`;
    case "note":
      return `${author ?? "Staff"} added an internal note`;
    case "status":
      return `${author ?? "Staff"} moved this to ${entry.to ? caseStatusLabel(entry.to) : "a new status"}`;
    case "document":
      return `${author ?? "Someone"} attached a file`;
    case "opened":
      return author ? `Case opened · assigned to ${author}` : "Case opened";
  }
}

/** How many entries each kind has. */
export function countByKind(entries: readonly TimelineEntry[]): Record<TimelineKind, number> {
  const counts: Record<TimelineKind, number> = {
    call: 0,
    email: 0,
    note: 0,
    status: 0,
    document: 0,
    opened: 0,
  };
  for (const entry of entries) counts[entry.kind] += 1;
  return counts;
}

/** "All" and every kind that has at least one entry, each with its count. */
export function visibleFilters(
  entries: readonly TimelineEntry[],
): { filter: TimelineFilter; count: number }[] {
  const counts = countByKind(entries);
  return timelineFilters
    .map((filter) => ({ filter, count: filter.id === "all" ? entries.length : counts[filter.id] }))
    .filter(({ filter, count }) => filter.id === "all" || count > 0);
}

export interface TimelineDay {
  /** "YYYY-M-D" of the local day, or "undated". */
  key: string;
  heading: string;
  entries: TimelineEntry[];
}

function timeOf(entry: TimelineEntry): number | null {
  if (!entry.at) return null;
  const time = new Date(entry.at).getTime();
  return Number.isFinite(time) ? time : null;
}

function localDayKey(date: Date): string {
  return `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;
}

/** "Today", "Yesterday", or the short weekday, month and day (with the year when not this year). */
export function dayHeading(date: Date, now: Date, locale?: string): string {
  if (localDayKey(date) === localDayKey(now)) return "Today";
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (localDayKey(date) === localDayKey(yesterday)) return "Yesterday";
  return new Intl.DateTimeFormat(locale, {
    weekday: "short",
    month: "short",
    day: "numeric",
    year: date.getFullYear() === now.getFullYear() ? undefined : "numeric",
  }).format(date);
}

/**
 * The entries sorted oldest first and grouped by the local calendar day they
 * fall on; entries whose time does not parse go last, under "Undated".
 */
export function groupTimelineByDay(
  entries: readonly TimelineEntry[],
  now: Date,
  locale?: string,
): TimelineDay[] {
  const dated: { entry: TimelineEntry; time: number }[] = [];
  const undated: TimelineEntry[] = [];
  for (const entry of entries) {
    const time = timeOf(entry);
    if (time === null) undated.push(entry);
    else dated.push({ entry, time });
  }
  dated.sort((a, b) => a.time - b.time);
  const days: TimelineDay[] = [];
  for (const { entry, time } of dated) {
    const date = new Date(time);
    const key = localDayKey(date);
    const last = days[days.length - 1];
    if (last && last.key === key) last.entries.push(entry);
    else days.push({ key, heading: dayHeading(date, now, locale), entries: [entry] });
  }
  if (undated.length > 0) days.push({ key: "undated", heading: "Undated", entries: undated });
  return days;
}

const timeOfDay = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" });

/** The entry's time of day in the user's locale; "" when it does not parse. */
export function entryTimeOfDay(entry: TimelineEntry): string {
  const time = timeOf(entry);
  return time === null ? "" : timeOfDay.format(new Date(time));
}
