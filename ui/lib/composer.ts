// The case composer's rules: what a draft holds, who it can go to, when it may
// be sent, the request it becomes, and the pending timeline entry shown while
// it saves. Replies are logged on the case as e-mail interactions; nothing is
// e-mailed.
//
//   const plan = planSend("reply", draft, { organizationId, composerCase, author, at, id });
//   if (plan.kind === "send") post(plan.request.path, plan.request.body);

import { readContactRecords } from "./contacts";
import { fallbackCaseReference, isObject, readText } from "./inboxRecords";
import { hasUnfilledTokens, type TemplateContext } from "./mergeTokens";
import { officeCaseApiPath } from "./query";
import { sendRequest } from "./request";
import { caseStatusLabel, caseStatuses, constituentDisplayName, isCaseStatus } from "./vocabulary";

export type ComposerKind = "reply" | "note" | "log_call";

export const composerKinds: readonly { value: ComposerKind; label: string }[] = [
  { value: "reply", label: "Reply" },
  { value: "note", label: "Internal note" },
  { value: "log_call", label: "Log call" },
];

export function composerKindLabel(kind: ComposerKind): string {
  return composerKinds.find((k) => k.value === kind)?.label ?? "Reply";
}

/** The send button's caption per kind; a reply is recorded on the case, not e-mailed. */
export const sendCaptions: Readonly<Record<ComposerKind, string>> = {
  reply: "Log reply",
  note: "Save note",
  log_call: "Log call",
};

export const REPLY_LOGGED_NOTICE =
  "Email delivery ships with Microsoft 365. Replies are logged, not sent.";
export const UNFILLED_FIELDS_ERROR = "Fill the highlighted fields before sending.";
export const SAVE_FAILED_ERROR = "Couldn't save — your draft was restored. Please try again.";
export const DRAFT_SAVED_HINT = "Draft saved. Pick up where you left off.";

export type Recipient = { kind: "constituent" } | { kind: "contact"; id: string } | { kind: "new" };

export interface NewContactFields {
  name: string;
  organizationName: string;
  email: string;
  phone: string;
}

export interface ComposerDraft {
  body: string;
  /** Reply only. */
  subject: string;
  /** The name of the last template applied to the body, if any. */
  templateName: string | null;
  /** The status to set with the save; "" keeps the current one. */
  status: string;
  recipient: Recipient;
  newContact: NewContactFields;
}

export const emptyNewContact: NewContactFields = {
  name: "",
  organizationName: "",
  email: "",
  phone: "",
};

export const emptyDraft: ComposerDraft = {
  body: "",
  subject: "",
  templateName: null,
  status: "",
  recipient: { kind: "constituent" },
  newContact: emptyNewContact,
};

export interface ComposerContact {
  id: string;
  name: string;
  organizationName: string | null;
}

/** What the composer reads from a case detail answer. */
export interface ComposerCase {
  id: string;
  title: string;
  status: string;
  constituentName: string;
  constituentEmail: string | null;
  contacts: ComposerContact[];
}

/**
 * Reads the parts of a case detail answer the composer needs; null when the
 * answer has no `case` object with an `id`. Contacts are read as the case page
 * reads them (`readContactRecord`), so the recipients are the contacts it shows.
 */
export function readComposerCase(detail: unknown): ComposerCase | null {
  if (!isObject(detail) || !isObject(detail.case)) return null;
  const record = detail.case;
  const id = readText(record.id);
  if (!id) return null;
  const contacts: ComposerContact[] = readContactRecords(detail.contacts).map((contact) => ({
    id: contact.id,
    name: contact.name,
    organizationName: contact.organizationName,
  }));
  return {
    id,
    title: readText(record.title) ?? "",
    status: typeof record.status === "string" ? record.status : "",
    constituentName: constituentDisplayName(record),
    constituentEmail: readText(record.constituentEmail),
    contacts,
  };
}

/** The merge context a template is filled with on this case. */
export function composerTemplateContext(
  composerCase: ComposerCase,
  stafferName: string,
): TemplateContext {
  return {
    constituentName: composerCase.constituentName,
    caseNumber: fallbackCaseReference(composerCase.id),
    stafferName,
  };
}

export { hasUnfilledTokens };

export function isInteractionKind(kind: ComposerKind): boolean {
  return kind !== "note";
}

// ---- recipients -------------------------------------------------------------

export const NEW_CONTACT_VALUE = "new";
export const CONSTITUENT_VALUE = "constituent";

export function recipientValue(recipient: Recipient): string {
  if (recipient.kind === "contact") return `contact:${recipient.id}`;
  return recipient.kind === "new" ? NEW_CONTACT_VALUE : CONSTITUENT_VALUE;
}

export function recipientFromValue(value: string): Recipient {
  if (value === NEW_CONTACT_VALUE) return { kind: "new" };
  if (value.startsWith("contact:")) return { kind: "contact", id: value.slice("contact:".length) };
  return { kind: "constituent" };
}

/** The choices of the "To" / "Call with" select, in order. */
export function recipientOptions(
  kind: ComposerKind,
  composerCase: ComposerCase,
): { value: string; label: string }[] {
  let constituent = `${composerCase.constituentName} (constituent)`;
  if (kind === "reply" && composerCase.constituentEmail)
    constituent += ` · ${composerCase.constituentEmail}`;
  return [
    { value: CONSTITUENT_VALUE, label: constituent },
    ...composerCase.contacts.map((contact) => ({
      value: recipientValue({ kind: "contact", id: contact.id }),
      label: contact.organizationName
        ? `${contact.name} · ${contact.organizationName}`
        : contact.name,
    })),
    { value: NEW_CONTACT_VALUE, label: "+ New contact…" },
  ];
}

/** The choices of "Then set status": keep the current one (empty value), then the nine statuses. */
export function statusChoices(currentStatus: string): { value: string; label: string }[] {
  return [
    { value: "", label: `Keep “${caseStatusLabel(currentStatus)}”` },
    ...caseStatuses.map(({ value, label }) => ({ value, label })),
  ];
}

// ---- sending ----------------------------------------------------------------

/** The text saved: for a reply with a subject, the subject, a blank line and the body; else the body. */
export function composeText(kind: ComposerKind, body: string, subject: string): string {
  const text = body.trim();
  const heading = subject.trim();
  return kind === "reply" && heading ? `${heading}\n\n${text}` : text;
}

function needsContactName(kind: ComposerKind, draft: ComposerDraft): boolean {
  return (
    isInteractionKind(kind) && draft.recipient.kind === "new" && draft.newContact.name.trim() === ""
  );
}

function hasUnfilledFields(kind: ComposerKind, draft: ComposerDraft): boolean {
  if (kind === "log_call") return false;
  return hasUnfilledTokens(kind === "reply" ? draft.subject : "", draft.body);
}

/** Whether the send button is enabled. */
export function canSend(kind: ComposerKind, draft: ComposerDraft, sending: boolean): boolean {
  return (
    !sending &&
    draft.body.trim() !== "" &&
    !needsContactName(kind, draft) &&
    !hasUnfilledFields(kind, draft)
  );
}

/** A composed item shown in the timeline while it is being saved. */
export interface PendingEntry {
  id: string;
  kind: "note" | "interaction";
  /** Interactions only. */
  type?: "phone_call" | "email";
  at: string;
  body: string;
  author: string;
  counterpart: string | null;
}

export interface ComposerRequest {
  path: string;
  body: Record<string, unknown>;
}

export type SendPlan =
  | { kind: "ignore" }
  | { kind: "refuse"; error: string }
  | { kind: "send"; request: ComposerRequest; pending: PendingEntry };

export interface SendContext {
  organizationId: string;
  composerCase: ComposerCase;
  /** The current user's name; "You" stands in when blank. */
  author: string;
  /** ISO time of sending. */
  at: string;
  /** A fresh random id for the pending entry. */
  uuid: string;
}

function trimmedMembers(fields: Record<string, string>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(fields)) {
    const text = value.trim();
    if (text) out[name] = text;
  }
  return out;
}

/**
 * Decides what a send does with this draft: nothing (blank body, or a new
 * contact without a name), a refusal with its message (unfilled merge fields),
 * or the request to post and the pending entry to show meanwhile.
 */
export function planSend(kind: ComposerKind, draft: ComposerDraft, context: SendContext): SendPlan {
  if (draft.body.trim() === "") return { kind: "ignore" };
  if (hasUnfilledFields(kind, draft)) return { kind: "refuse", error: UNFILLED_FIELDS_ERROR };
  if (needsContactName(kind, draft)) return { kind: "ignore" };

  const { composerCase } = context;
  const text = composeText(kind, draft.body, draft.subject);
  const status = isCaseStatus(draft.status) ? draft.status : undefined;
  const body: Record<string, unknown> = { body: text };
  let counterpart: string | null = null;

  if (kind === "note") {
    body.isPrivate = true;
  } else {
    body.type = kind === "reply" ? "email" : "phone_call";
    const recipient = draft.recipient;
    if (recipient.kind === "contact") {
      body.externalContactId = recipient.id;
      counterpart = composerCase.contacts.find((c) => c.id === recipient.id)?.name ?? null;
    } else if (recipient.kind === "new") {
      const contact = trimmedMembers({ ...draft.newContact });
      body.newContact = contact;
      counterpart = contact.name ?? null;
    }
  }
  if (status) body.status = status;

  const endpoint = kind === "note" ? "notes" : "interactions";
  const path = officeCaseApiPath(context.organizationId, composerCase.id, `/${endpoint}`);
  const pending: PendingEntry = {
    id: `optimistic-${context.uuid}`,
    kind: kind === "note" ? "note" : "interaction",
    at: context.at,
    body: text,
    author: context.author.trim() || "You",
    counterpart,
  };
  if (kind !== "note") pending.type = kind === "reply" ? "email" : "phone_call";
  return { kind: "send", request: { path, body }, pending };
}

/**
 * Posts a composed item. True for any 2xx answer (its body is not read);
 * false for any other answer or when the request could not be made.
 */
export async function saveComposed(request: ComposerRequest): Promise<boolean> {
  try {
    const answer = await sendRequest(request.path, { method: "POST", json: request.body });
    return answer.ok;
  } catch {
    return false;
  }
}
