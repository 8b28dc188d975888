// The authentication client: the five requests the page makes under
// /api/auth, each answering { data, error } like the server's own client
// protocol. It is a few typed calls over apiFetch rather than a library, since
// the page needs only these requests and every byte is paid for at start-up.
// A call that gets no answer at all rejects ("Request failed.").

import { apiBaseUrl, apiFetch } from "./api";

export const authBaseUrl = `${apiBaseUrl.replace(/\/+$/, "")}/api/auth`;

export interface AuthError {
  status: number;
  statusText: string;
  message?: string;
  code?: string;
  [key: string]: unknown;
}

export type AuthResult<T> = { data: T; error: null } | { data: null; error: AuthError };

export interface SessionUser {
  id?: string;
  name?: string;
  email?: string;
  [key: string]: unknown;
}

export interface SessionData {
  user?: SessionUser | null;
  session?: unknown;
}

const JSON_HEADERS = { "content-type": "application/json", accept: "application/json" };

async function readJson(response: Response): Promise<unknown> {
  try {
    const text = await response.text();
    return text ? JSON.parse(text) : null;
  } catch {
    return null;
  }
}

async function authRequest<T>(
  method: "GET" | "POST",
  path: string,
  body?: unknown,
): Promise<AuthResult<T>> {
  const response = await apiFetch(`${authBaseUrl}${path}`, {
    method,
    headers: JSON_HEADERS,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const parsed = await readJson(response);
  if (response.ok) return { data: parsed as T, error: null };
  const details = parsed && typeof parsed === "object" ? (parsed as Record<string, unknown>) : {};
  const nested =
    details.error && typeof details.error === "object"
      ? (details.error as Record<string, unknown>)
      : {};
  return {
    data: null,
    error: { ...details, ...nested, status: response.status, statusText: response.statusText },
  };
}

export const authClient = {
  getSession: () => authRequest<SessionData | null>("GET", "/get-session"),
  signInEmail: (email: string, password: string) =>
    authRequest<unknown>("POST", "/sign-in/email", { email, password }),
  signOut: () => authRequest<unknown>("POST", "/sign-out", {}),
  setActiveOrganization: (organizationId: string) =>
    authRequest<unknown>("POST", "/organization/set-active", { organizationId }),
};

/** Whether a session answer holds a signed-in user. */
export function hasUser(result: AuthResult<SessionData | null>): boolean {
  const data = result.data;
  return !!data && typeof data === "object" && !!data.user && typeof data.user === "object";
}

/** Asks for a reset link; true on a 2xx answer, false on any other answer or none. */
export async function requestPasswordReset(email: string): Promise<boolean> {
  try {
    const response = await apiFetch("/api/auth/request-password-reset", {
      method: "POST",
      headers: JSON_HEADERS,
      body: JSON.stringify({ email, client: "desktop" }),
    });
    return response.ok;
  } catch {
    return false;
  }
}
