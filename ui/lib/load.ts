// Loading helpers shared by route loaders: one error type for failed loads,
// the redirect to sign-in (which first forgets the window's case data), and
// `loadJson`, one API request parsed as JSON.

import { isRouteErrorResponse, redirect } from "react-router";
import { apiFetch, type ApiFetchInit } from "./api";

/** A load that got no usable answer; `status` is the HTTP status, or undefined when no answer came. */
export class LoadFailed extends Error {
  readonly status: number | undefined;
  constructor(status?: number) {
    super("Request failed.");
    this.name = "LoadFailed";
    this.status = status;
  }
}

/** Per-window entries that belong to the signed-in person and office. */
export const SESSION_CASE_KEYS = ["pellam-case-status", "pellam-case-audit"] as const;

export function clearSessionCaseData(): void {
  for (const key of SESSION_CASE_KEYS) {
    try {
      window.sessionStorage.removeItem(key);
    } catch {
      // storage refused: nothing to clear
    }
  }
}

/**
 * Set when a load is sent to sign-in because the server refused the session
 * (401/403). The sign-in page then shows its form even if the session request
 * still reports a user, instead of bouncing back to the workspace, whose next
 * load would be refused again: an endless redirect loop.
 */
export const LOGIN_REQUIRED_FLAG = "pellam-login-required";

/** True once after a redirect to sign-in, and clears the mark. */
export function takeLoginRequiredFlag(): boolean {
  try {
    const set = window.sessionStorage.getItem(LOGIN_REQUIRED_FLAG) === "1";
    window.sessionStorage.removeItem(LOGIN_REQUIRED_FLAG);
    return set;
  } catch {
    return false;
  }
}

/** Makes the next visit of the sign-in page show its form whatever the session request says. */
export function markLoginRequired(): void {
  try {
    window.sessionStorage.setItem(LOGIN_REQUIRED_FLAG, "1");
  } catch {
    // storage refused: sign-in then follows the session request alone
  }
}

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

/** One request through the API client, parsed as JSON; 401/403 throw the redirect to sign-in. */
export async function loadJson<T = unknown>(path: string, init?: ApiFetchInit): Promise<T> {
  let response: Response;
  try {
    response = await apiFetch(path, init);
  } catch {
    throw new LoadFailed();
  }
  if (response.status === 401 || response.status === 403) throw redirectToLogin();
  if (response.status < 200 || response.status > 299) throw new LoadFailed(response.status);
  try {
    return JSON.parse(await response.text()) as T;
  } catch {
    throw new LoadFailed(response.status);
  }
}
