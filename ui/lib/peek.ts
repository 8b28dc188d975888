// The case peek's rules: its modes and what each may send, the "Latest"
// digest of a case's thread with the age of each entry, the line under the
// peek's title, and the drafts kept per case while the selection moves.
// The send rules are the composer's (`canSend`): a blank body, a save in
// flight or an unfilled merge field blocks sending.
//
//   const plan = planPeekSend(mode, draft, saving);
//   if (plan.kind === "note") await inboxClient.addNote(scope, caseId, plan.text);

import { canSend, emptyDraft, type ComposerKind } from "./composer";
import type { CaseSummary, CaseThread } from "./inbox";
import { contactMethodLabel, type ContactMethod } from "./vocabulary";

export type PeekMode = "none" | "reply" | "note" | "call" | "status" | "assign";

/** The modes that write something, and so hold a draft and answer `send`. */
export type PeekWriteMode = "reply" | "note" | "call";

export function isWriteMode(mode: PeekMode): mode is PeekWriteMode {
  return mode === "reply" || mode === "note" || mode === "call";
}

export const REPLY_UNAVAILABLE_ERROR =
  "Reply by email is not available yet. It ships with Microsoft 365 mail.";
export const SAVE_FAILED_ERROR = "Couldn't save. Your draft is still here.";
export const ASSIGN_FAILED_ERROR = "Couldn't assign this case.";
export const REPLY_DRAFT_NOTICE =
  "Email delivery ships with Microsoft 365. This draft is not sent.";

export const sendCaptions: Readonly<Record<PeekWriteMode, string>> = {
  reply: "Send",
  note: "Save note",
  call: "Log call",
};

export interface PeekDraft {
  body: string;
  /** Reply only. */
  subject: string;
  templateName: string | null;
  /** "Call with"; null until edited, when it follows the constituent's name. */
  callWith: string | null;
}

export const emptyPeekDraft: PeekDraft = {
  body: "",
  subject: "",
  templateName: null,
  callWith: null,
};

const composerKinds: Readonly<Record<PeekWriteMode, ComposerKind>> = {
  reply: "reply",
  note: "note",
  call: "log_call",
};

/** Whether the send button is enabled: the case composer's rule for the same kind. */
export function peekCanSend(mode: PeekMode, draft: PeekDraft, saving: boolean): boolean {
  if (!isWriteMode(mode)) return false;
  return canSend(
    composerKinds[mode],
    { ...emptyDraft, body: draft.body, subject: draft.subject },
    saving,
  );
}

export type PeekSendPlan =
  | { kind: "ignore" }
  | { kind: "refuse"; error: string }
  | { kind: "note"; text: string }
  | { kind: "call"; text: string; contactName: string | null };

/**
 * What a send does: nothing when sending is not allowed (see `peekCanSend`),
 * a refusal for a reply (replies are not sent from the peek), else the note
 * or call to save with its trimmed texts.
 */
export function planPeekSend(mode: PeekMode, draft: PeekDraft, saving: boolean): PeekSendPlan {
  if (!peekCanSend(mode, draft, saving)) return { kind: "ignore" };
  if (mode === "reply") return { kind: "refuse", error: REPLY_UNAVAILABLE_ERROR };
  const text = draft.body.trim();
  if (mode === "note") return { kind: "note", text };
  const contactName = (draft.callWith ?? "").trim();
  return { kind: "call", text, contactName: contactName === "" ? null : contactName };
}

// ---- Latest -----------------------------------------------------------------

export interface LatestEntry {
  id: string;
  /** "Dana Roy added a note", "Dana Roy logged a call with Passport Canada". */
  sentence: string;
  at: string;
}

function timeOf(at: string): number {
  const time = Date.parse(at);
  return Number.isNaN(time) ? 0 : time;
}

/** The newest `limit` notes and calls of a thread, newest first. */
export function latestEntries(
  thread: Pick<CaseThread, "notes" | "calls">,
  limit = 3,
): LatestEntry[] {
  const entries: LatestEntry[] = [
    ...thread.notes.map((note) => ({
      id: note.id,
      sentence: `${note.author} added a note`,
      at: note.createdAt,
    })),
    ...thread.calls.map((call) => ({
      id: call.id,
      sentence: `${call.author} logged a call${call.contactName ? ` with ${call.contactName}` : ""}`,
      at: call.occurredAt,
    })),
  ];
  return entries.sort((a, b) => timeOf(b.at) - timeOf(a.at)).slice(0, limit);
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

/** How long ago `at` was: "just now", "5m ago", "3h ago", "yesterday", "4d ago" (each unit rounded). */
export function peekAge(at: string, now: number = Date.now()): string {
  const age = now - timeOf(at);
  const minutes = Math.round(age / MINUTE);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.round(age / HOUR);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.round(age / DAY);
  return days === 1 ? "yesterday" : `${days}d ago`;
}

// ---- Header -----------------------------------------------------------------

export interface PeekPlace {
  city: string | null;
  province: string | null;
}

/** The name and place parts of the line under the title ("Sam Lee", "Ottawa, ON"); the method is shown with its icon. */
export function constituentLine(
  name: string | null,
  place: PeekPlace | null,
): { name: string; place: string | null } {
  const where = [place?.city, place?.province].filter((part): part is string => !!part).join(", ");
  return { name: name || "Constituent", place: where === "" ? null : where };
}

export function methodLabel(method: ContactMethod | null): string | null {
  return method ? contactMethodLabel(method) : null;
}

/**
 * The case as the peek shows it: the thread's case once loaded, with the
 * status, priority, method and category of the board's copy when there is
 * one (so a status just chosen on the board shows here too); before that the
 * board's copy.
 */
export function shownCase(
  threadCase: CaseSummary | null,
  boardCopy: CaseSummary | null,
): CaseSummary | null {
  if (!threadCase) return boardCopy;
  if (!boardCopy) return threadCase;
  const { status, priority, contactMethod, category } = boardCopy;
  return { ...threadCase, status, priority, contactMethod, category };
}

/** The cases with `caseId` given to `assignee` (null: unassigned). */
export function withAssignee<
  T extends Pick<CaseSummary, "id" | "assignedToUserId" | "assignedToName">,
>(items: readonly T[], caseId: string, assignee: { id: string; name: string } | null): T[] {
  return items.map((item) =>
    item.id === caseId
      ? { ...item, assignedToUserId: assignee?.id ?? null, assignedToName: assignee?.name ?? null }
      : item,
  );
}

// ---- Drafts kept per case -------------------------------------------------------

/**
 * Drafts typed in the peek, per case, so that moving the selection away and
 * back finds them again. They live in the window's session storage under a
 * key that sign-out and a refused session clear with the other case data.
 */
export const PEEK_DRAFTS_KEY = "pellam-peek-drafts";

export interface StoredPeekDraft {
  mode: PeekWriteMode;
  draft: PeekDraft;
}

function readAll(): Record<string, StoredPeekDraft> {
  try {
    const raw = window.sessionStorage.getItem(PEEK_DRAFTS_KEY);
    const parsed: unknown = raw ? JSON.parse(raw) : null;
    return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed)
      ? (parsed as Record<string, StoredPeekDraft>)
      : {};
  } catch {
    return {};
  }
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The draft kept for a case, or null. */
export function readPeekDraft(caseId: string): StoredPeekDraft | null {
  const stored: unknown = readAll()[caseId];
  if (typeof stored !== "object" || stored === null) return null;
  const { mode, draft } = stored as { mode?: unknown; draft?: unknown };
  if (mode !== "reply" && mode !== "note" && mode !== "call") return null;
  if (typeof draft !== "object" || draft === null) return null;
  const fields = draft as Record<string, unknown>;
  return {
    mode,
    draft: {
      body: text(fields.body),
      subject: text(fields.subject),
      templateName: typeof fields.templateName === "string" ? fields.templateName : null,
      callWith: typeof fields.callWith === "string" ? fields.callWith : null,
    },
  };
}

/** Whether a draft holds anything typed worth keeping. */
export function holdsText(draft: PeekDraft): boolean {
  return draft.body.trim() !== "" || draft.subject.trim() !== "";
}

/** Keeps the case's draft, or forgets it when `stored` is null or holds no text. */
export function writePeekDraft(caseId: string, stored: StoredPeekDraft | null): void {
  const all = readAll();
  if (stored && holdsText(stored.draft)) all[caseId] = stored;
  else if (caseId in all) delete all[caseId];
  else return;
  try {
    if (Object.keys(all).length === 0) window.sessionStorage.removeItem(PEEK_DRAFTS_KEY);
    else window.sessionStorage.setItem(PEEK_DRAFTS_KEY, JSON.stringify(all));
  } catch {
    // storage refused: the draft lives only while its case stays selected
  }
}
