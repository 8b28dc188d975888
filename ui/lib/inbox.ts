// The cases client: every read and change of cases made by the board, the
// sidebar counts and the palette goes through `inboxClient`, which raises one
// error type, `InboxRequestError`, with a reason word the screens turn into
// their own texts.
//
//   const { cases, unfilterable } = await inboxClient.loadCases(scope, "my_queue");
//
// Every path is scoped to the active office by `organizationId`, always the
// first query parameter.

import { apiFetch } from "./api";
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
  type ViewCounts,
} from "./inboxViews";
import { clearSessionCaseData } from "./load";
import { withQuery, type QueryParams } from "./query";

export * from "./inboxRecords";
export * from "./inboxSearch";
export * from "./inboxStorage";
export * from "./inboxViews";

export type InboxErrorReason = "offline" | "unauthorized" | "missing" | "failed";

export class InboxRequestError extends Error {
  readonly reason: InboxErrorReason;
  readonly status: number | null;

  constructor(reason: InboxErrorReason, status: number | null = null) {
    super(`Case request ${reason}${status === null ? "" : ` (${status})`}`);
    this.name = "InboxRequestError";
    this.reason = reason;
    this.status = status;
  }
}

export function isInboxRequestError(value: unknown): value is InboxRequestError {
  return value instanceof InboxRequestError;
}

export interface InboxScope {
  organizationId: string;
  user: InboxUser;
}

interface InboxAnswer {
  status: number;
  ok: boolean;
  body: unknown;
}

type Method = "GET" | "POST" | "PATCH";

/**
 * Sends one request and reads its JSON answer. No answer → "offline"; 401
 * clears the window's case data first, then "unauthorized"; 403 →
 * "unauthorized". Any other status is handed back for the operation to judge;
 * an unreadable body counts as null.
 */
export async function inboxRequest(method: Method, path: string, query: QueryParams, body?: unknown): Promise<InboxAnswer> {
  let response: Response;
  try {
    response = await apiFetch(withQuery(path, query), {
      method,
      headers:
        body === undefined
          ? { accept: "application/json" }
          : { accept: "application/json", "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch {
    throw new InboxRequestError("offline");
  }
  if (response.status === 401) {
    clearSessionCaseData();
    throw new InboxRequestError("unauthorized", 401);
  }
  if (response.status === 403) throw new InboxRequestError("unauthorized", 403);
  let parsed: unknown = null;
  if (response.status !== 204 && response.status !== 205) {
    try {
      parsed = JSON.parse(await response.text()) as unknown;
    } catch {
      parsed = null;
    }
  }
  return { status: response.status, ok: response.status >= 200 && response.status <= 299, body: parsed };
}

function casePath(caseId: string, rest = ""): string {
  return `/api/crm/cases/${encodeURIComponent(caseId)}${rest}`;
}

function failUnlessOk(answer: InboxAnswer): void {
  if (answer.status === 404) throw new InboxRequestError("missing", 404);
  if (!answer.ok) throw new InboxRequestError("failed", answer.status);
}

/** Every case of the office, closed ones included. */
export async function fetchAllCases(organizationId: string): Promise<CaseSummary[]> {
  const answer = await inboxRequest("GET", "/api/crm/cases", [
    ["organizationId", organizationId],
    ["status", "all"],
  ]);
  failUnlessOk(answer);
  if (!Array.isArray(answer.body)) throw new InboxRequestError("failed", answer.status);
  return parseCaseList(answer.body);
}

/** The server's view counts, or null when it has none to give (no route, or an incomplete answer). */
export async function fetchViewCounts(organizationId: string): Promise<ViewCounts | null> {
  const answer = await inboxRequest("GET", "/api/crm/inbox/views", [["organizationId", organizationId]]);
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
    return { item, titleRanges, snippet: raw.snippet, snippetRanges: readHighlightRanges(highlights.snippet) };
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
  async loadCases(scope: InboxScope, viewId: InboxViewId): Promise<{ cases: CaseSummary[]; unfilterable: boolean }> {
    const cases = await fetchAllCases(scope.organizationId);
    if (isContactMethodView(viewId) && cases.length > 0 && cases.every((item) => item.contactMethod === null)) {
      return { cases: [], unfilterable: true };
    }
    const filtered = filterCasesForView(cases, viewId, scope.user);
    return { cases: applyStatusOverrides(scope.organizationId, filtered), unfilterable: false };
  },

  /** Server-side search within a view; a blank query sends nothing and finds nothing. */
  async searchCases(scope: InboxScope, viewId: InboxViewId, query: string): Promise<{ hits: SearchHit[] }> {
    const text = query.trim();
    if (text === "") return { hits: [] };
    const answer = await inboxRequest("GET", "/api/crm/search/cases", searchQuery(scope, viewId, text));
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
    const answer = await inboxRequest("GET", casePath(caseId), [["organizationId", scope.organizationId]]);
    failUnlessOk(answer);
    return readThread(answer.body, answer.status);
  },

  async addNote(scope: InboxScope, caseId: string, text: string): Promise<CaseThreadNote> {
    const answer = await inboxRequest("POST", casePath(caseId, "/notes"), [["organizationId", scope.organizationId]], {
      body: text,
      isPrivate: true,
    });
    failUnlessOk(answer);
    const saved = isObject(answer.body) ? answer.body : {};
    return {
      id: readText(saved.id) ?? randomId("note-"),
      body: readText(saved.body) ?? text,
      author: readText(saved.createdByName) ?? ownName(scope),
      createdAt: readText(saved.createdAt) ?? nowIso(),
    };
  },

  async logCall(scope: InboxScope, caseId: string, text: string, contactName: string | null): Promise<CaseThreadCall> {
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
    const answer = await inboxRequest("POST", "/api/crm/cases/suggestions", [["organizationId", scope.organizationId]], {
      caseId,
    });
    failUnlessOk(answer);
    return parseSimilarCasesAnswer(answer.body);
  },

  /**
   * Saves a status. A server without the update route (404) keeps the status
   * in this window as an override and reports `saved` = false.
   */
  async updateStatus(scope: InboxScope, caseId: string, status: string): Promise<{ saved: boolean }> {
    const answer = await inboxRequest("PATCH", casePath(caseId), [["organizationId", scope.organizationId]], { status });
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
