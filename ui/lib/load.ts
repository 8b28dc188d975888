// Loading helpers shared by route loaders: `LoadFailed`, the loaders' name for
// a failed request, the redirect to sign-in (which first forgets the window's
// case data), and `loadJson`, one API request parsed as JSON.

import { isRouteErrorResponse, redirect } from "react-router";
import {
  RequestError,
  requestJson,
  requestPolicy,
  statusReason,
  type JsonOptions,
  type RequestReason,
} from "./request";
import { clearSessionCaseData, markLoginRequired } from "./session";

export {
  clearSessionCaseData,
  LOGIN_REQUIRED_FLAG,
  markLoginRequired,
  SESSION_CASE_KEYS,
  takeLoginRequiredFlag,
} from "./session";

/** A load that got no usable answer; `status` is the HTTP status, or null when no answer came. */
export class LoadFailed extends RequestError {
  constructor(status: number | null = null, reason?: RequestReason) {
    super(
      reason ?? (status === null ? "offline" : statusReason(status)),
      status,
      "Request failed.",
    );
    this.name = "LoadFailed";
  }
}

/** Loaders' requests: a refused session (401 or 403) becomes the redirect to sign-in. */
export const loadPolicy = requestPolicy({
  error: (reason, status) => new LoadFailed(status, reason),
});

/** Forgets the window's case data and returns a redirect to "/login" for a loader to throw. */
export function redirectToLogin(): Response {
  clearSessionCaseData();
  markLoginRequired();
  return redirect("/login", 302);
}

function isResponse(value: unknown): value is Response {
  return typeof Response !== "undefined" && value instanceof Response;
}

/** The target of a thrown redirect response, or null. */
export function redirectLocation(value: unknown): string | null {
  if (!isResponse(value)) return null;
  if (value.status < 300 || value.status > 399) return null;
  return value.headers.get("Location");
}

/** True for a failed load or a router error response whose status is 404. */
export function isMissing(value: unknown): boolean {
  if (value instanceof LoadFailed) return value.status === 404;
  return isRouteErrorResponse(value) && value.status === 404;
}

/**
 * One loader request parsed as JSON: 401/403 throw the redirect to sign-in,
 * any other failure (no answer, a non-2xx, a 2xx without a JSON body, or one
 * `read` refuses) throws `LoadFailed`.
 */
export async function loadJson<T = unknown>(
  path: string,
  options: Omit<JsonOptions<T>, "policy"> = {},
): Promise<T> {
  try {
    return await requestJson<T>(path, { ...options, policy: loadPolicy });
  } catch (error) {
    if (error instanceof LoadFailed && error.reason === "unauthorized") throw redirectToLogin();
    throw error;
  }
}
