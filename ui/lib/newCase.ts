// Opening a case: the contact method vocabulary with its number keys, the
// case creation call and the similar-cases call for a draft or a case.
//
//   const id = await createCase({ organizationId, title, contactMethod: "phone", constituentId });

import { apiFetch } from "./api";
import { isObject, parseSimilarCasesAnswer, readText, type SimilarCasesAnswer } from "./inboxRecords";
import { clearSessionCaseData } from "./load";
import { withQuery } from "./query";
import { contactMethodLabels, isContactMethod, NOT_RECORDED, type ContactMethod } from "./vocabulary";

export interface ContactMethodOption {
  value: ContactMethod;
  label: string;
  /** The number key that picks it in the new case dialog. */
  key: string;
}

// The dialog's order; the number keys follow it and the labels are the shared ones.
const contactMethodOrder: readonly ContactMethod[] = ["phone", "email", "mail", "walk_in", "other"];

export const contactMethods: readonly ContactMethodOption[] = contactMethodOrder.map((value, index) => ({
  value,
  label: contactMethodLabels[value],
  key: String(index + 1),
}));

export function parseContactMethod(value: unknown): ContactMethod | null {
  return isContactMethod(value) ? value : null;
}

export function contactMethodLabel(value: unknown): string {
  return isContactMethod(value) ? contactMethodLabels[value] : NOT_RECORDED;
}

export type CaseRequestReason = "offline" | "unauthorized" | "missing" | "failed";

/** The error of case requests; `field` names the form field at fault, when one is. */
export class CaseRequestError extends Error {
  readonly reason: CaseRequestReason;
  readonly field: string | null;
  readonly status: number | null;

  constructor(reason: CaseRequestReason, options: { field?: string; status?: number } = {}) {
    super(`Case request ${reason}`);
    this.name = "CaseRequestError";
    this.reason = reason;
    this.field = options.field ?? null;
    this.status = options.status ?? null;
  }
}

export interface CaseAnswer {
  status: number;
  ok: boolean;
  body: unknown;
  text: string;
}

/**
 * One case request: no answer → "offline"; 401 clears the window's case data
 * and is "unauthorized", as is 403; other statuses come back with the body
 * parsed as JSON (null when it does not parse, or for 204 and 205).
 */
export async function caseRequest(method: "GET" | "POST" | "PATCH" | "DELETE", path: string, body?: unknown): Promise<CaseAnswer> {
  let response: Response;
  try {
    response = await apiFetch(path, {
      method,
      headers:
        body === undefined
          ? { accept: "application/json" }
          : { accept: "application/json", "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch {
    throw new CaseRequestError("offline");
  }
  if (response.status === 401) {
    clearSessionCaseData();
    throw new CaseRequestError("unauthorized", { status: 401 });
  }
  if (response.status === 403) throw new CaseRequestError("unauthorized", { status: 403 });
  let text = "";
  let parsed: unknown = null;
  if (response.status !== 204 && response.status !== 205) {
    try {
      text = await response.text();
      parsed = JSON.parse(text) as unknown;
    } catch {
      parsed = null;
    }
  }
  return { status: response.status, ok: response.status >= 200 && response.status <= 299, body: parsed, text };
}

export interface NewConstituent {
  firstName?: string;
  lastName?: string;
  email?: string;
  phone?: string;
  addressLine1?: string;
  city?: string;
  province?: string;
  postalCode?: string;
  country?: string;
}

export interface CreateCaseInput {
  organizationId: string;
  title: string;
  contactMethod: string | null;
  summary?: string;
  category?: string;
  priority?: string;
  status?: string;
  constituentId?: string;
  constituent?: NewConstituent;
  assignedToUserId?: string;
}

function withoutEmpty<T extends object>(record: T): Partial<T> {
  const out: Partial<T> = {};
  for (const [key, value] of Object.entries(record) as [keyof T, T[keyof T]][]) {
    if (value === undefined || value === null || value === "") continue;
    out[key] = value;
  }
  return out;
}

/** Creates a case and gives its id. A contact method outside the five is refused before sending. */
export async function createCase(input: CreateCaseInput): Promise<string> {
  if (!isContactMethod(input.contactMethod)) throw new CaseRequestError("failed", { field: "contactMethod" });
  const constituent = input.constituent ? withoutEmpty(input.constituent) : undefined;
  const body = withoutEmpty({
    title: input.title,
    summary: input.summary,
    category: input.category,
    priority: input.priority,
    status: input.status,
    contactMethod: input.contactMethod,
    constituentId: input.constituentId,
    constituent,
    assignedToUserId: input.assignedToUserId,
  });
  const answer = await caseRequest("POST", withQuery("/api/crm/cases", [["organizationId", input.organizationId]]), body);
  if (answer.status === 400 || answer.status === 422) {
    const aboutContact = /contact/i.test(answer.text);
    throw new CaseRequestError("failed", { status: answer.status, field: aboutContact ? "contactMethod" : undefined });
  }
  if (answer.status === 404) throw new CaseRequestError("missing", { status: 404 });
  if (!answer.ok) throw new CaseRequestError("failed", { status: answer.status });
  const id = isObject(answer.body) ? readText(answer.body.id) : null;
  if (id === null) throw new CaseRequestError("failed", { status: answer.status });
  return id;
}

export type SuggestionsRequest = { caseId: string } | { title: string; summary?: string; category?: string };

/** Similar past cases for an existing case or for a draft. */
export async function loadSuggestions(organizationId: string, request: SuggestionsRequest): Promise<SimilarCasesAnswer> {
  const answer = await caseRequest("POST", withQuery("/api/crm/cases/suggestions", [["organizationId", organizationId]]), request);
  if (answer.status === 404) throw new CaseRequestError("missing", { status: 404 });
  if (!answer.ok) throw new CaseRequestError("failed", { status: answer.status });
  return parseSimilarCasesAnswer(answer.body);
}

export interface StaffMember {
  id: string;
  name: string;
}

export interface ConstituentOption {
  id: string;
  preferredName: string | null;
  firstName: string | null;
  lastName: string | null;
  email: string | null;
  phone: string | null;
  city: string | null;
  province: string | null;
}

/** The office's staff, for the assignee select. */
export async function loadStaff(organizationId: string): Promise<StaffMember[]> {
  const answer = await caseRequest("GET", withQuery("/api/crm/members", [["organizationId", organizationId]]));
  if (!answer.ok || !Array.isArray(answer.body)) throw new CaseRequestError("failed", { status: answer.status });
  const staff: StaffMember[] = [];
  for (const raw of answer.body) {
    if (!isObject(raw)) continue;
    const id = readText(raw.id);
    const name = readText(raw.name);
    if (id !== null && name !== null) staff.push({ id, name });
  }
  return staff;
}

/** Constituents matching a search text (all of the office's first ones when blank). */
export async function findConstituentOptions(organizationId: string, search: string): Promise<ConstituentOption[]> {
  const text = search.trim();
  const answer = await caseRequest(
    "GET",
    withQuery("/api/crm/constituents", [
      ["organizationId", organizationId],
      ["search", text === "" ? undefined : text],
    ]),
  );
  if (!answer.ok || !Array.isArray(answer.body)) throw new CaseRequestError("failed", { status: answer.status });
  const options: ConstituentOption[] = [];
  for (const raw of answer.body) {
    if (!isObject(raw)) continue;
    const id = readText(raw.id);
    if (id === null) continue;
    options.push({
      id,
      preferredName: readText(raw.preferredName),
      firstName: readText(raw.firstName),
      lastName: readText(raw.lastName),
      email: readText(raw.email),
      phone: readText(raw.phone),
      city: readText(raw.city),
      province: readText(raw.province),
    });
  }
  return options;
}
