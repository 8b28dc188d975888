// The case page's records and rules: the case detail answer read into typed
// parts, the texts of file sizes and upload states, the staff filter of the
// assign listbox, and the page's own requests (status, assignee, uploads and
// downloads). Ids from the answer or the address are percent-encoded in every
// path.
//
//   const detail = readCaseDetail(await loadJson(caseDetailPath(org, id)));
//   formatFileSize(1536); // "2 KB"

import { readContactRecords, type ContactRecord } from "./contacts";
import { isObject, readText, fallbackCaseReference } from "./inboxRecords";
import type { CaseLabel } from "./labels";
import { caseRequest, CaseRequestError } from "./newCase";
import { officeCaseApiPath as casePath } from "./query";
import { requestBytes, requestPolicy, sendRequest } from "./request";
import { constituentDisplayName, isContactMethod, type ContactMethod } from "./vocabulary";

export interface CaseRecord {
  id: string;
  title: string;
  reference: string;
  status: string;
  priority: string;
  contactMethod: ContactMethod | null;
  category: string | null;
  summary: string | null;
  openedAt: string | null;
  dueAt: string | null;
  resolvedAt: string | null;
  assignedToUserId: string | null;
  assignedToName: string | null;
  constituentId: string | null;
  constituentName: string;
  constituentEmail: string | null;
  constituentPhone: string | null;
  constituentCity: string | null;
  constituentProvince: string | null;
  constituentAddressLine1: string | null;
  constituentAddressLine2: string | null;
  constituentPostalCode: string | null;
}

export interface CaseDocument {
  id: string;
  filename: string;
  sizeBytes: number | null;
  uploadedByName: string | null;
  /** `uploadedAt`, else `createdAt`. */
  uploadedAt: string | null;
}

/** A contact linked to the case, read by the contacts client's one rule. */
export type CaseContact = Pick<
  ContactRecord,
  "id" | "name" | "title" | "organizationName" | "kind" | "role" | "email" | "phone" | "notes"
>;

export interface RelatedCase {
  id: string;
  title: string;
  status: string;
  priority: string;
  openedAt: string | null;
}

export interface CaseDetail {
  /** The answer as sent (the timeline reads its lists). */
  raw: Record<string, unknown>;
  case: CaseRecord;
  documents: CaseDocument[];
  contacts: CaseContact[];
  /** The case's labels; an absent list is empty. */
  labels: CaseLabel[];
  relatedCases: RelatedCase[];
}

function objects(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value) ? value.filter(isObject) : [];
}

function readCase(raw: Record<string, unknown>): CaseRecord | null {
  const id = readText(raw.id);
  const title = readText(raw.title);
  if (id === null || title === null) return null;
  return {
    id,
    title,
    reference: readText(raw.reference) ?? fallbackCaseReference(id),
    status: readText(raw.status) ?? "need_more_info",
    priority: readText(raw.priority) ?? "normal",
    contactMethod: isContactMethod(raw.contactMethod) ? raw.contactMethod : null,
    category: readText(raw.category),
    summary: readText(raw.summary) ?? readText(raw.description),
    openedAt: readText(raw.openedAt) ?? readText(raw.createdAt),
    dueAt: readText(raw.dueAt),
    resolvedAt: readText(raw.resolvedAt),
    assignedToUserId: readText(raw.assignedToUserId),
    assignedToName: readText(raw.assignedToName),
    constituentId: readText(raw.constituentId),
    constituentName: constituentDisplayName(raw),
    constituentEmail: readText(raw.constituentEmail),
    constituentPhone: readText(raw.constituentPhone),
    constituentCity: readText(raw.constituentCity),
    constituentProvince: readText(raw.constituentProvince),
    constituentAddressLine1: readText(raw.constituentAddressLine1),
    constituentAddressLine2: readText(raw.constituentAddressLine2),
    constituentPostalCode: readText(raw.constituentPostalCode),
  };
}

function readCaseLabel(raw: Record<string, unknown>): CaseLabel | null {
  const id = readText(raw.id);
  const name = readText(raw.name);
  if (id === null || name === null) return null;
  const label: CaseLabel = { id, name, color: readText(raw.color) };
  // A present group, even null, tells the chip how to split the name.
  if ("group" in raw) label.group = readText(raw.group);
  const tag = readText(raw.tag);
  if (tag !== null) label.tag = tag;
  return label;
}

/** Reads a case detail answer; null when it holds no case with an id and a title. */
export function readCaseDetail(body: unknown): CaseDetail | null {
  if (!isObject(body) || !isObject(body.case)) return null;
  const record = readCase(body.case);
  if (!record) return null;
  const documents: CaseDocument[] = [];
  for (const doc of objects(body.documents)) {
    const id = readText(doc.id);
    if (id === null) continue;
    const size = doc.sizeBytes;
    documents.push({
      id,
      filename: readText(doc.filename) ?? "Untitled file",
      sizeBytes: typeof size === "number" && Number.isFinite(size) && size >= 0 ? size : null,
      uploadedByName: readText(doc.uploadedByName),
      uploadedAt: readText(doc.uploadedAt) ?? readText(doc.createdAt),
    });
  }
  const contacts: CaseContact[] = readContactRecords(body.contacts);
  const relatedCases: RelatedCase[] = [];
  for (const related of objects(body.relatedCases)) {
    const id = readText(related.id);
    const title = readText(related.title);
    if (id === null || title === null) continue;
    relatedCases.push({
      id,
      title,
      status: readText(related.status) ?? "need_more_info",
      priority: readText(related.priority) ?? "normal",
      openedAt: readText(related.openedAt),
    });
  }
  const labels = objects(body.labels)
    .map(readCaseLabel)
    .filter((label): label is CaseLabel => label !== null);
  return { raw: body, case: record, documents, contacts, labels, relatedCases };
}

// --- Texts and small rules ----------------------------------------------------------

/** Below 1,024 bytes "N B", below 1 MiB whole "N KB", else "N.N MB". */
export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

/** A document's line: its size, uploader and date, joined by " · " with absent parts left out. */
export function documentDetails(doc: CaseDocument, formatDate: (value: string) => string): string {
  return [
    doc.sizeBytes === null ? null : formatFileSize(doc.sizeBytes),
    doc.uploadedByName,
    doc.uploadedAt === null ? null : formatDate(doc.uploadedAt),
  ]
    .filter((part): part is string => part !== null)
    .join(" · ");
}

/** The largest file the server takes: 25 MB. */
export const MAX_UPLOAD_BYTES = 26_214_400;

export type UploadState = "uploading" | "done" | "too_large" | "failed" | "unavailable";

export const uploadStateTexts: Readonly<Record<UploadState, string>> = {
  uploading: "Uploading…",
  done: "Attached",
  failed: "Couldn't upload. Try again.",
  too_large: "Larger than 25 MB.",
  unavailable: "File storage isn't set up on this server.",
};

/** The state a chosen file starts in: too large files are never sent. */
export function initialUploadState(sizeBytes: number): UploadState {
  return sizeBytes > MAX_UPLOAD_BYTES ? "too_large" : "uploading";
}

/** The state an upload ends in, from the answer's status (null when no answer came). */
export function uploadOutcome(status: number | null): UploadState {
  if (status === null) return "failed";
  if (status >= 200 && status <= 299) return "done";
  if (status === 413) return "too_large";
  if (status === 503) return "unavailable";
  return "failed";
}

/** True when a due date has passed. */
export function isPastDue(dueAt: string | null, now: number = Date.now()): boolean {
  if (dueAt === null) return false;
  const time = new Date(dueAt).getTime();
  return Number.isFinite(time) && time < now;
}

/** The first letters of the first two words of a name, upper-cased. */
export function initials(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .filter((word) => word !== "")
    .slice(0, 2)
    .map((word) => word[0].toUpperCase())
    .join("");
}

/** Members whose name contains the filter text, ignoring case. */
export function filterMembers<T extends { name: string }>(
  members: readonly T[],
  filter: string,
): T[] {
  const text = filter.trim().toLowerCase();
  return text === "" ? [...members] : members.filter((m) => m.name.toLowerCase().includes(text));
}

/** The priority as shown: its first underscore as a space. */
export function priorityText(priority: string): string {
  return priority.replace("_", " ");
}

/** A contact's second line: title and organisation, or else its kind in words. */
export function contactRoleLine(contact: CaseContact): string {
  const parts = [contact.title, contact.organizationName].filter((p): p is string => p !== null);
  if (parts.length > 0) return parts.join(" · ");
  return contact.kind === null ? "" : contact.kind.replace(/_/g, " ");
}

// --- Requests -------------------------------------------------------------------------

/** The address of a case detail answer. */
export function caseDetailPath(organizationId: string, caseId: string): string {
  return casePath(organizationId, caseId);
}

export type StatusChange = "saved" | "forbidden" | "failed";

/**
 * Saves a case's status. A 401 is raised as "unauthorized" (the window's
 * case data already cleared); a 403 gives "forbidden"; anything else that is
 * not 2xx, or no answer, gives "failed".
 */
export async function saveCaseStatus(
  organizationId: string,
  caseId: string,
  status: string,
): Promise<StatusChange> {
  try {
    const answer = await caseRequest("PATCH", casePath(organizationId, caseId), { status });
    return answer.ok ? "saved" : "failed";
  } catch (error) {
    if (error instanceof CaseRequestError && error.reason === "unauthorized") {
      if (error.status === 403) return "forbidden";
      throw error;
    }
    return "failed";
  }
}

/** Sets (or with null clears) a case's assignee; true when the server took it. */
export async function saveAssignee(
  organizationId: string,
  caseId: string,
  userId: string | null,
): Promise<boolean> {
  try {
    const answer = await caseRequest("PATCH", casePath(organizationId, caseId), {
      assignedToUserId: userId,
    });
    return answer.ok;
  } catch {
    return false;
  }
}

/** Sends one file as the "file" part of a multipart form; resolves the upload's end state. */
export async function uploadCaseDocument(
  organizationId: string,
  caseId: string,
  file: File,
): Promise<UploadState> {
  const form = new FormData();
  form.append("file", file, file.name);
  try {
    const answer = await sendRequest(casePath(organizationId, caseId, "/documents"), {
      method: "POST",
      form,
    });
    return uploadOutcome(answer.status);
  } catch {
    // No answer, or a refused session: the file is not attached.
    return "failed";
  }
}

/**
 * A document's bytes, or null when the server refused or no answer came. The
 * body is binary, so it is read here as bytes rather than as JSON text.
 */
export async function fetchCaseDocument(
  organizationId: string,
  documentId: string,
): Promise<Blob | null> {
  try {
    return await requestBytes(`/api/crm/documents/${encodeURIComponent(documentId)}/download`, {
      query: [["organizationId", organizationId]],
      policy: requestPolicy({ sessionRefusal: "answer" }),
    });
  } catch {
    return null;
  }
}

/** Hands bytes to the web view as an ordinary download under `filename`; the shell picks the safe place. */
export function saveDownload(blob: Blob, filename: string): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = filename;
  link.rel = "noopener";
  link.style.display = "none";
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The download has taken its copy once the click has been handled.
  window.setTimeout(() => URL.revokeObjectURL(url), 60_000);
}
