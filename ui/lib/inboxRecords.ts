// Case records as the page reads them from the server.
//
// Every string field of a server record is read the same way: a value that is
// not a string, or is blank after trimming, counts as absent; a present value
// is kept trimmed. Records missing a required field are dropped one by one, so
// one bad entry never fails a whole answer.
//
//   const summary = parseCaseSummary(raw); // null when `id` or `title` is missing

import { constituentDisplayName, isContactMethod, type ContactMethod } from "./vocabulary";

export type { ContactMethod };

export interface CaseSummary {
  id: string;
  reference: string;
  title: string;
  summary: string | null;
  status: string;
  priority: string;
  contactMethod: ContactMethod | null;
  category: string | null;
  openedAt: string;
  assignedToUserId: string | null;
  assignedToName: string | null;
  constituentName: string;
}

export type JsonObject = Record<string, unknown>;

export function isObject(value: unknown): value is JsonObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A trimmed non-blank string, or null. */
export function readText(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const trimmed = value.trim();
  return trimmed === "" ? null : trimmed;
}

/** The first present text among the given values. */
export function firstText(...values: unknown[]): string | null {
  for (const value of values) {
    const text = readText(value);
    if (text !== null) return text;
  }
  return null;
}

/**
 * The case number shown when the server sends none: "P-" and the last six
 * letters and digits of the id, upper-cased (3f9a-77c2-d41e gives P-C2D41E).
 */
export function fallbackCaseReference(caseId: string): string {
  const alphanumeric = caseId.replace(/[^A-Za-z0-9]/g, "");
  return `P-${alphanumeric.slice(-6).toUpperCase()}`;
}

/** Reads one raw case object; null when it has no `id` or no `title`. */
export function parseCaseSummary(raw: unknown, now: () => Date = () => new Date()): CaseSummary | null {
  if (!isObject(raw)) return null;
  const id = readText(raw.id);
  const title = readText(raw.title);
  if (id === null || title === null) return null;
  const contactMethod = readText(raw.contactMethod);
  return {
    id,
    reference: readText(raw.reference) ?? fallbackCaseReference(id),
    title,
    summary: firstText(raw.summary, raw.description),
    status: readText(raw.status) ?? "need_more_info",
    priority: readText(raw.priority) ?? "normal",
    contactMethod: isContactMethod(contactMethod) ? contactMethod : null,
    category: readText(raw.category),
    openedAt: firstText(raw.openedAt, raw.createdAt) ?? now().toISOString(),
    assignedToUserId: readText(raw.assignedToUserId),
    assignedToName: readText(raw.assignedToName),
    constituentName: constituentDisplayName({
      preferredName: firstText(raw.constituentPreferredName, raw.preferredName) ?? undefined,
      firstName: firstText(raw.constituentFirstName, raw.firstName) ?? undefined,
      lastName: firstText(raw.constituentLastName, raw.lastName) ?? undefined,
    }),
  };
}

/** Parses a list of raw cases, dropping the entries that do not parse. */
export function parseCaseList(raw: readonly unknown[], now?: () => Date): CaseSummary[] {
  const cases: CaseSummary[] = [];
  for (const entry of raw) {
    const parsed = parseCaseSummary(entry, now);
    if (parsed) cases.push(parsed);
  }
  return cases;
}

export interface SimilarCase {
  caseId: string;
  title: string;
  status: string;
  similarity: number;
  resolvedAt: string | null;
  externalContactName: string | null;
}

export interface SimilarCasesAnswer {
  similarCases: SimilarCase[];
  suggestion?: string;
}

export function parseSimilarCase(raw: unknown): SimilarCase | null {
  if (!isObject(raw)) return null;
  const caseId = readText(raw.caseId);
  const title = readText(raw.title);
  if (caseId === null || title === null) return null;
  const similarity = typeof raw.similarity === "number" && Number.isFinite(raw.similarity) ? raw.similarity : 0;
  return {
    caseId,
    title,
    status: readText(raw.status) ?? "closed",
    similarity,
    resolvedAt: readText(raw.resolvedAt),
    externalContactName: readText(raw.externalContactName),
  };
}

/** Reads a similar-cases answer: a list that is not a list counts as empty. */
export function parseSimilarCasesAnswer(body: unknown): SimilarCasesAnswer {
  const source = isObject(body) ? body : {};
  const list = Array.isArray(source.similarCases) ? source.similarCases : [];
  const similarCases: SimilarCase[] = [];
  for (const entry of list) {
    const parsed = parseSimilarCase(entry);
    if (parsed) similarCases.push(parsed);
  }
  const suggestion = readText(source.suggestion);
  return suggestion === null ? { similarCases } : { similarCases, suggestion };
}
