// Opening a case: the case creation call, the similar-cases call for a draft
// or a case, and the staff list the new case dialog offers.
//
//   const id = await createCase({ organizationId, title, contactMethod: "phone", constituentId });

import {
  isObject,
  parseSimilarCasesAnswer,
  readText,
  type SimilarCasesAnswer,
} from "./inboxRecords";
import { withQuery } from "./query";
import {
  failUnlessOk,
  RequestError,
  requestPolicy,
  sendRequest,
  type RequestAnswer,
} from "./request";
import { isContactMethod } from "./vocabulary";

// The contact method vocabulary lives in ./vocabulary; these names stay for their importers.
export {
  contactMethodLabel,
  contactMethods,
  parseContactMethod,
  type ContactMethodOption,
} from "./vocabulary";

export type CaseRequestReason = "offline" | "unauthorized" | "missing" | "failed";

/** The error of case requests; `field` names the form field at fault, when one is. */
export class CaseRequestError extends RequestError {
  declare readonly reason: CaseRequestReason;
  readonly field: string | null;

  constructor(reason: CaseRequestReason, options: { field?: string; status?: number } = {}) {
    super(reason, options.status ?? null, `Case request ${reason}`);
    this.name = "CaseRequestError";
    this.field = options.field ?? null;
  }
}

const casePolicy = requestPolicy({
  // The default policy yields none of "forbidden" or "conflict".
  error: (reason, status) =>
    new CaseRequestError(reason as CaseRequestReason, { status: status ?? undefined }),
});

export type CaseAnswer = RequestAnswer;

/**
 * One case request: no answer → "offline"; 401 clears the window's case data
 * and is "unauthorized", as is 403; other statuses come back with the body
 * parsed as JSON (null when it does not parse, or for 204 and 205).
 */
export function caseRequest(
  method: "GET" | "POST" | "PATCH" | "DELETE",
  path: string,
  body?: unknown,
): Promise<CaseAnswer> {
  return sendRequest(path, { method, json: body, policy: casePolicy });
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
  if (!isContactMethod(input.contactMethod))
    throw new CaseRequestError("failed", { field: "contactMethod" });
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
  const answer = await caseRequest(
    "POST",
    withQuery("/api/crm/cases", [["organizationId", input.organizationId]]),
    body,
  );
  if (answer.status === 400 || answer.status === 422) {
    const aboutContact = /contact/i.test(answer.text);
    throw new CaseRequestError("failed", {
      status: answer.status,
      field: aboutContact ? "contactMethod" : undefined,
    });
  }
  failUnlessOk(answer, casePolicy);
  const id = isObject(answer.body) ? readText(answer.body.id) : null;
  if (id === null) throw new CaseRequestError("failed", { status: answer.status });
  return id;
}

// The constituent search is the records client's; the dialog's choices keep this name.
export type { ConstituentOption } from "./constituents";

export type SuggestionsRequest =
  { caseId: string } | { title: string; summary?: string; category?: string };

/** Similar past cases for an existing case or for a draft. */
export async function loadSuggestions(
  organizationId: string,
  request: SuggestionsRequest,
): Promise<SimilarCasesAnswer> {
  const answer = await caseRequest(
    "POST",
    withQuery("/api/crm/cases/suggestions", [["organizationId", organizationId]]),
    request,
  );
  failUnlessOk(answer, casePolicy);
  return parseSimilarCasesAnswer(answer.body);
}

export interface StaffMember {
  id: string;
  name: string;
}

/** The office's staff, for the assignee select. */
export async function loadStaff(organizationId: string): Promise<StaffMember[]> {
  const answer = await caseRequest(
    "GET",
    withQuery("/api/crm/members", [["organizationId", organizationId]]),
  );
  if (!answer.ok || !Array.isArray(answer.body))
    throw new CaseRequestError("failed", { status: answer.status });
  const staff: StaffMember[] = [];
  for (const raw of answer.body) {
    if (!isObject(raw)) continue;
    const id = readText(raw.id);
    const name = readText(raw.name);
    if (id !== null && name !== null) staff.push({ id, name });
  }
  return staff;
}
