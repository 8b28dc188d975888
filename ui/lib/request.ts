// The page's one request path: the only caller of the API client
// (`apiExchange`, the core of `apiFetch`). It sends one request, reads the
// JSON answer and turns every failure into a `RequestError` with a reason word
// the screens turn into their own texts.
//
//   const cases = await requestJson<unknown[]>("/api/crm/cases", {
//     query: [["organizationId", org]],
//   });
//
// Each client keeps its own error name (`InboxRequestError`, `LoadFailed`, …)
// as a subclass of `RequestError`, and says in a small `RequestPolicy` how it
// reads a refused session: most clients call 401 and 403 alike "unauthorized".

import { answerResponse, apiExchange, type ApiAnswer } from "./api";
import { clearSessionCaseData } from "./session";
import { withQuery, type QueryParams } from "./query";

export type RequestReason =
  "offline" | "unauthorized" | "forbidden" | "missing" | "conflict" | "failed";

/** The one error of API requests; `status` is the HTTP status, or null when no answer came. */
export class RequestError extends Error {
  readonly reason: RequestReason;
  readonly status: number | null;

  constructor(reason: RequestReason, status: number | null = null, message?: string) {
    super(message ?? `Request ${reason}${status === null ? "" : ` (${status})`}`);
    this.name = "RequestError";
    this.reason = reason;
    this.status = status;
  }
}

export function isRequestError(value: unknown): value is RequestError {
  return value instanceof RequestError;
}

/** Builds the client's own error for a reason and status. */
export type ErrorFactory = (reason: RequestReason, status: number | null) => RequestError;

export interface RequestPolicy {
  /**
   * What a 403 means to this client. The session statuses (401, 403) are
   * thrown as soon as they arrive; no operation judges them itself.
   */
  forbidden: "unauthorized" | "forbidden";
  /** What a 409 means: "conflict" where a client tells it apart, else an ordinary failure. */
  conflict: "conflict" | "failed";
  /**
   * "throw" for clients whose operations never judge a refused session
   * themselves; "answer" hands 401 and 403 back like any other status (the
   * sign-in requests, whose refusal is an ordinary outcome).
   */
  sessionRefusal: "throw" | "answer";
  /** The client's own error type. */
  error: ErrorFactory;
}

export const defaultPolicy: RequestPolicy = {
  forbidden: "unauthorized",
  conflict: "failed",
  sessionRefusal: "throw",
  error: (reason, status) => new RequestError(reason, status),
};

/** A policy over the default one: `requestPolicy({ error: (r, s) => new MyError(r, s) })`. */
export function requestPolicy(overrides: Partial<RequestPolicy>): RequestPolicy {
  return { ...defaultPolicy, ...overrides };
}

export type RequestMethod = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";

export interface RequestOptions {
  method?: RequestMethod;
  /** Query pairs, encoded by `withQuery`; null and undefined values are left out. */
  query?: QueryParams;
  /** Sent as JSON. */
  json?: unknown;
  /** Sent as multipart form data (file uploads). */
  form?: FormData;
  policy?: RequestPolicy;
}

export interface RequestAnswer<T = unknown> {
  status: number;
  statusText: string;
  ok: boolean;
  /** The parsed JSON; null for 204/205 or a body that is not JSON. */
  body: T;
  /** The body as received ("" for 204/205). */
  text: string;
  /** True when there was a body and it did not parse as JSON. */
  unreadable: boolean;
}

/** The reason of a non-2xx status under a policy. */
export function statusReason(status: number, policy: RequestPolicy = defaultPolicy): RequestReason {
  if (status === 401) return "unauthorized";
  if (status === 403) return policy.forbidden;
  if (status === 404) return "missing";
  if (status === 409) return policy.conflict;
  return "failed";
}

/** The client's error for an answer it cannot use. */
export function answerError(status: number, policy: RequestPolicy = defaultPolicy): RequestError {
  return policy.error(statusReason(status, policy), status);
}

/** Throws the client's error unless the answer is a 2xx. */
export function failUnlessOk(answer: RequestAnswer, policy: RequestPolicy = defaultPolicy): void {
  if (!answer.ok) throw answerError(answer.status, policy);
}

const NO_BODY_STATUSES = new Set([204, 205]);
const utf8 = new TextDecoder();

/**
 * Sends one request and applies the session rules of its policy: no answer →
 * "offline"; unless the policy hands them back, 401 forgets the window's case
 * data, then throws "unauthorized", and 403 throws the policy's reason.
 */
async function send(path: string, options: RequestOptions, accept: string): Promise<ApiAnswer> {
  const policy = options.policy ?? defaultPolicy;
  const headers: Record<string, string> = { accept };
  let body: string | FormData | undefined;
  if (options.form !== undefined) {
    body = options.form;
  } else if (options.json !== undefined) {
    headers["content-type"] = "application/json";
    body = JSON.stringify(options.json);
  }
  let response: ApiAnswer;
  try {
    response = await apiExchange(options.query ? withQuery(path, options.query) : path, {
      method: options.method ?? "GET",
      headers,
      body,
    });
  } catch {
    throw policy.error("offline", null);
  }
  if (policy.sessionRefusal === "throw" && (response.status === 401 || response.status === 403)) {
    if (response.status === 401) clearSessionCaseData();
    throw answerError(response.status, policy);
  }
  return response;
}

/**
 * One request whose 2xx answer is binary (a document's bytes): the body as a
 * Blob, read as bytes so nothing is decoded as text on the way. Failures throw
 * as in `requestJson`.
 */
export async function requestBytes(path: string, options: RequestOptions = {}): Promise<Blob> {
  const policy = options.policy ?? defaultPolicy;
  const response = await send(path, options, "*/*");
  if (response.status < 200 || response.status > 299) throw answerError(response.status, policy);
  try {
    return await answerResponse(response).blob();
  } catch {
    throw policy.error("offline", null);
  }
}

/**
 * Sends one request and reads its answer. No answer → "offline"; unless the
 * policy hands them back, 401 forgets the window's case data, then throws
 * "unauthorized", and 403 throws the policy's reason. Any other status comes
 * back for the caller to judge.
 */
export async function sendRequest<T = unknown>(
  path: string,
  options: RequestOptions = {},
): Promise<RequestAnswer<T | null>> {
  const response = await send(path, options, "application/json");
  let text = "";
  let parsed: T | null = null;
  let unreadable = false;
  if (!NO_BODY_STATUSES.has(response.status)) {
    // Decoded as Response.text() would (UTF-8, a leading BOM dropped, bad
    // sequences replaced), without first copying the bytes into a Response.
    text = response.body ? utf8.decode(response.body) : "";
    if (text !== "") {
      try {
        parsed = JSON.parse(text) as T;
      } catch {
        unreadable = true;
      }
    }
  }
  const ok = response.status >= 200 && response.status <= 299;
  return {
    status: response.status,
    statusText: response.statusText,
    ok,
    body: parsed,
    text,
    unreadable,
  };
}

export interface JsonOptions<T> extends RequestOptions {
  /**
   * Checks the body of a 2xx and gives the value, or null when the body is not
   * what the call expects, which then fails as "failed". Without it any JSON
   * body passes and an empty or unreadable one fails.
   */
  read?: (body: unknown, answer: RequestAnswer) => T | null;
}

/**
 * One request whose 2xx answer is the value: any other status throws the
 * policy's error (404 "missing", 409 per the policy, else "failed").
 */
export async function requestJson<T = unknown>(
  path: string,
  options: JsonOptions<T> = {},
): Promise<T> {
  const policy = options.policy ?? defaultPolicy;
  const answer = await sendRequest(path, options);
  failUnlessOk(answer, policy);
  if (options.read) {
    const value = options.read(answer.body, answer);
    if (value === null) throw policy.error("failed", answer.status);
    return value;
  }
  if (answer.body === null) throw policy.error("failed", answer.status);
  return answer.body as T;
}
