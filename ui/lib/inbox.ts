// The cases client: every read and change of cases made by the board, the
// sidebar counts and the palette goes through `inboxClient`, which raises one
// error type, `InboxRequestError`, with a reason word the screens turn into
// their own texts.
//
//   const { cases, unfilterable } = await inboxClient.loadCases(scope, "my_queue");
//
// Every path is scoped to the active office by `organizationId`, always the
// first query parameter.

import {
  isObject,
  parseCaseList,
  parseCaseSummary,
  parseSimilarCasesAnswer,
  readText,
  type CaseSummary,
  type SimilarCasesAnswer,
} from "./inboxRecords";
import { buildSearchSnippet, readHighlightRanges, type HighlightRange } from "./inboxSearch";
import { applyStatusOverrides, removeStatusOverride, setStatusOverride } from "./inboxStorage";
import {
  computeViewCounts,
  filterCasesForView,
  isContactMethodView,
  readServerViewCounts,
  type InboxUser,
  type InboxViewId,
  type Queue,
  type ViewCounts,
} from "./inboxViews";
import { caseApiPath as casePath, type QueryParams } from "./query";
import { normalizeCaseStatus, type ContactMethod } from "./vocabulary";
import {
  failUnlessOk as failAnswer,
  RequestError,
  requestPolicy,
  sendRequest,
  type RequestAnswer,
} from "./request";

export * from "./inboxRecords";
export * from "./inboxSearch";
export * from "./inboxStorage";
export * from "./inboxViews";

export type InboxErrorReason = "offline" | "unauthorized" | "missing" | "failed";

/** The cases client's error: 401 and 403 are both "unauthorized". */
export class InboxRequestError extends RequestError {
  declare readonly reason: InboxErrorReason;

  constructor(reason: InboxErrorReason, status: number | null = null) {
    super(reason, status, `Case request ${reason}${status === null ? "" : ` (${status})`}`);
    this.name = "InboxRequestError";
  }
}

export function isInboxRequestError(value: unknown): value is InboxRequestError {
  return value instanceof InboxRequestError;
}

const inboxPolicy = requestPolicy({
  // The default policy yields none of "forbidden" or "conflict".
  error: (reason, status) => new InboxRequestError(reason as InboxErrorReason, status),
});

export interface InboxScope {
  organizationId: string;
  user: InboxUser;
}

type InboxAnswer = RequestAnswer;

type Method = "GET" | "POST" | "PATCH";

/**
 * Sends one request and reads its JSON answer. No answer → "offline"; 401
 * clears the window's case data first, then "unauthorized"; 403 →
 * "unauthorized". Any other status is handed back for the operation to judge;
 * an unreadable body counts as null.
 */
export function inboxRequest(
  method: Method,
  path: string,
  query: QueryParams,
  body?: unknown,
): Promise<InboxAnswer> {
  return sendRequest(path, { method, query, json: body, policy: inboxPolicy });
}

/** The office's case list; its query comes from `caseListQuery`. */
export const CASES_ENDPOINT = "/api/crm/cases";

export interface CaseListFilters {
  /** A status word, or "all" for closed cases too. */
  status: string;
  search?: string;
  queue?: Queue;
  contactMethod?: ContactMethod | null;
}

/** The case list's query: the office first, then only the filters that narrow it. */
export function caseListQuery(organizationId: string, filters: CaseListFilters): QueryParams {
  return [
    ["organizationId", organizationId],
    ["status", filters.status],
    ["search", filters.search ? filters.search : undefined],
    ["queue", filters.queue && filters.queue !== "all" ? filters.queue : undefined],
    ["contactMethod", filters.contactMethod ?? undefined],
  ];
}

function failUnlessOk(answer: InboxAnswer): void {
  failAnswer(answer, inboxPolicy);
}

/** Every case of the office as sent, closed ones included; not yet read as records. */
async function fetchAllCaseObjects(organizationId: string): Promise<unknown[]> {
  const answer = await inboxRequest(
    "GET",
    CASES_ENDPOINT,
    caseListQuery(organizationId, { status: "all" }),
  );
  failUnlessOk(answer);
  if (!Array.isArray(answer.body)) throw new InboxRequestError("failed", answer.status);
  return answer.body;
}

/** Every case of the office, closed ones included. */
export async function fetchAllCases(organizationId: string): Promise<CaseSummary[]> {
  return parseCaseList(await fetchAllCaseObjects(organizationId));
}

/** Whether a case as sent is closed, read as `parseCaseSummary` reads its status. */
function isClosedCaseObject(raw: unknown): boolean {
  return isObject(raw) && normalizeCaseStatus(readText(raw.status) ?? "") === "closed";
}

/** The server's view counts, or null when it has none to give (no route, or an incomplete answer). */
export async function fetchViewCounts(organizationId: string): Promise<ViewCounts | null> {
  const answer = await inboxRequest("GET", "/api/crm/inbox/views", [
    ["organizationId", organizationId],
  ]);
  if (answer.status === 404) return null;
  if (!answer.ok) throw new InboxRequestError("failed", answer.status);
  return readServerViewCounts(answer.body);
}

export interface SearchHit {
  item: CaseSummary;
  titleRanges: HighlightRange[];
  snippet: string | null;
  snippetRanges: HighlightRange[];
}

function readSearchList(body: unknown): unknown[] | null {
  if (Array.isArray(body)) return body;
  if (!isObject(body)) return null;
  for (const key of ["cases", "hits", "results"]) {
    const list = body[key];
    if (Array.isArray(list)) return list;
  }
  return null;
}

function readSearchHit(raw: unknown): SearchHit | null {
  const item = parseCaseSummary(raw);
  if (!item || !isObject(raw)) return null;
  const highlights = isObject(raw.highlights) ? raw.highlights : {};
  const titleRanges = readHighlightRanges(highlights.title);
  if (typeof raw.snippet === "string") {
    return {
      item,
      titleRanges,
      snippet: raw.snippet,
      snippetRanges: readHighlightRanges(highlights.snippet),
    };
  }
  if (item.summary !== null) {
    const summaryRanges = readHighlightRanges(
      highlights.description !== undefined ? highlights.description : highlights.summary,
    );
    const built = buildSearchSnippet(item.summary, summaryRanges);
    if (built) return { item, titleRanges, snippet: built.text, snippetRanges: built.ranges };
  }
  return { item, titleRanges, snippet: null, snippetRanges: [] };
}

function searchQuery(scope: InboxScope, viewId: InboxViewId, text: string): QueryParams {
  const params: [string, string][] = [
    ["organizationId", scope.organizationId],
    ["q", text],
    ["view", viewId],
  ];
  if (viewId === "my_queue") params.push(["assignee", scope.user.id]);
  else if (viewId === "unassigned") params.push(["assignee", "unassigned"]);
  else if (isContactMethodView(viewId)) params.push(["contactMethod", viewId]);
  return params;
}

export interface CaseThreadNote {
  id: string;
  body: string;
  author: string;
  createdAt: string;
}

export interface CaseThreadCall {
  id: string;
  body: string;
  author: string;
  occurredAt: string;
  contactName: string | null;
}

export interface CaseThread {
  case: CaseSummary;
  constituent: { name: string; city: string | null; province: string | null };
  notes: CaseThreadNote[];
  calls: CaseThreadCall[];
}

const CALL_TYPES = new Set(["phone_call", "call", "log_call"]);

function nowIso(): string {
  return new Date().toISOString();
}

function readThread(body: unknown, status: number): CaseThread {
  if (!isObject(body) || !isObject(body.case)) throw new InboxRequestError("failed", status);
  const item = parseCaseSummary(body.case);
  if (!item) throw new InboxRequestError("failed", status);
  const notes: CaseThreadNote[] = [];
  for (const raw of Array.isArray(body.notes) ? body.notes : []) {
    if (!isObject(raw)) continue;
    const id = readText(raw.id);
    const text = readText(raw.body);
    if (id === null || text === null) continue;
    notes.push({
      id,
      body: text,
      author: readText(raw.createdByName) ?? readText(raw.author) ?? "Staff",
      createdAt: readText(raw.createdAt) ?? nowIso(),
    });
  }
  const calls: CaseThreadCall[] = [];
  for (const raw of Array.isArray(body.interactions) ? body.interactions : []) {
    if (!isObject(raw) || !CALL_TYPES.has(readText(raw.type) ?? "")) continue;
    const id = readText(raw.id);
    const text = readText(raw.body);
    if (id === null || text === null) continue;
    calls.push({
      id,
      body: text,
      author: readText(raw.staffName) ?? "Staff",
      occurredAt: readText(raw.occurredAt) ?? nowIso(),
      contactName: readText(raw.externalContactName),
    });
  }
  return {
    case: item,
    constituent: {
      name: item.constituentName,
      city: readText(body.case.constituentCity),
      province: readText(body.case.constituentProvince),
    },
    notes,
    calls,
  };
}

function randomId(prefix: string): string {
  const uuid =
    typeof crypto !== "undefined" && typeof crypto.randomUUID === "function"
      ? crypto.randomUUID()
      : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  return `${prefix}${uuid}`;
}

function ownName(scope: InboxScope): string {
  return scope.user.name.trim() || "You";
}

export const inboxClient = {
  /** Counts per view: the server's when it has them, else computed from the case list. */
  async loadViewCounts(scope: InboxScope): Promise<{ counts: ViewCounts }> {
    const fromServer = await fetchViewCounts(scope.organizationId);
    if (fromServer) return { counts: fromServer };
    const cases = await fetchAllCases(scope.organizationId);
    return { counts: computeViewCounts(cases, scope.user) };
  },

  /**
   * The cases of one view, newest first, with the locally kept statuses applied.
   * A method view over a list whose cases carry no method at all is
   * `unfilterable`: it stays blank instead of showing stand-in cases.
   */
  async loadCases(
    scope: InboxScope,
    viewId: InboxViewId,
  ): Promise<{ cases: CaseSummary[]; unfilterable: boolean }> {
    const sent = await fetchAllCaseObjects(scope.organizationId);
    // The queue views never hold a closed case, often most of an office's
    // cases: those are left unread rather than read and then filtered out.
    const cases = parseCaseList(
      isContactMethodView(viewId) ? sent : sent.filter((raw) => !isClosedCaseObject(raw)),
    );
    if (
      isContactMethodView(viewId) &&
      cases.length > 0 &&
      cases.every((item) => item.contactMethod === null)
    ) {
      return { cases: [], unfilterable: true };
    }
    const filtered = filterCasesForView(cases, viewId, scope.user);
    return { cases: applyStatusOverrides(scope.organizationId, filtered), unfilterable: false };
  },

  /** Server-side search within a view; a blank query sends nothing and finds nothing. */
  async searchCases(
    scope: InboxScope,
    viewId: InboxViewId,
    query: string,
  ): Promise<{ hits: SearchHit[] }> {
    const text = query.trim();
    if (text === "") return { hits: [] };
    const answer = await inboxRequest(
      "GET",
      "/api/crm/search/cases",
      searchQuery(scope, viewId, text),
    );
    failUnlessOk(answer);
    const list = readSearchList(answer.body);
    if (!list) throw new InboxRequestError("failed", answer.status);
    const hits: SearchHit[] = [];
    for (const raw of list) {
      const hit = readSearchHit(raw);
      if (hit) hits.push(hit);
    }
    const items = applyStatusOverrides(
      scope.organizationId,
      hits.map((hit) => hit.item),
    );
    return { hits: hits.map((hit, index) => ({ ...hit, item: items[index] })) };
  },

  async loadThread(scope: InboxScope, caseId: string): Promise<CaseThread> {
    const answer = await inboxRequest("GET", casePath(caseId), [
      ["organizationId", scope.organizationId],
    ]);
    failUnlessOk(answer);
    return readThread(answer.body, answer.status);
  },

  async addNote(scope: InboxScope, caseId: string, text: string): Promise<CaseThreadNote> {
    const answer = await inboxRequest(
      "POST",
      casePath(caseId, "/notes"),
      [["organizationId", scope.organizationId]],
      {
        body: text,
        isPrivate: true,
      },
    );
    failUnlessOk(answer);
    const saved = isObject(answer.body) ? answer.body : {};
    return {
      id: readText(saved.id) ?? randomId("note-"),
      body: readText(saved.body) ?? text,
      author: readText(saved.createdByName) ?? ownName(scope),
      createdAt: readText(saved.createdAt) ?? nowIso(),
    };
  },

  async logCall(
    scope: InboxScope,
    caseId: string,
    text: string,
    contactName: string | null,
  ): Promise<CaseThreadCall> {
    const payload: Record<string, string> = { type: "phone_call", body: text };
    if (contactName !== null) payload.externalContactName = contactName;
    const answer = await inboxRequest(
      "POST",
      casePath(caseId, "/interactions"),
      [["organizationId", scope.organizationId]],
      payload,
    );
    failUnlessOk(answer);
    const saved = isObject(answer.body) ? answer.body : {};
    return {
      id: readText(saved.id) ?? randomId("call-"),
      body: readText(saved.body) ?? text,
      author: readText(saved.staffName) ?? ownName(scope),
      occurredAt: readText(saved.occurredAt) ?? nowIso(),
      contactName: readText(saved.externalContactName) ?? contactName,
    };
  },

  async loadSimilar(scope: InboxScope, caseId: string): Promise<SimilarCasesAnswer> {
    const answer = await inboxRequest(
      "POST",
      "/api/crm/cases/suggestions",
      [["organizationId", scope.organizationId]],
      {
        caseId,
      },
    );
    failUnlessOk(answer);
    return parseSimilarCasesAnswer(answer.body);
  },

  /**
   * Saves a status. A server without the update route (404) keeps the status
   * in this window as an override and reports `saved` = false.
   */
  async updateStatus(
    scope: InboxScope,
    caseId: string,
    status: string,
  ): Promise<{ saved: boolean }> {
    const answer = await inboxRequest(
      "PATCH",
      casePath(caseId),
      [["organizationId", scope.organizationId]],
      { status },
    );
    if (answer.ok) {
      removeStatusOverride(scope.organizationId, caseId);
      return { saved: true };
    }
    if (answer.status === 404) {
      setStatusOverride(scope.organizationId, caseId, status);
      return { saved: false };
    }
    throw new InboxRequestError("failed", answer.status);
  },
};

export type InboxClient = typeof inboxClient;

/** The sidebar's counts for the active office; see `inboxClient.loadViewCounts`. */
export function loadViewCounts(scope: InboxScope): Promise<{ counts: ViewCounts }> {
  return inboxClient.loadViewCounts(scope);
}
