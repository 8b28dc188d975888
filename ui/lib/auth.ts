// The authentication client: the five requests the page makes under
// /api/auth, each answering { data, error } like the server's own client
// protocol. It is a few typed calls over the request module rather than a
// library, since the page needs only these requests and every byte is paid for
// at start-up. A call that gets no answer at all rejects with a RequestError
// ("offline").

import { isObject } from "./inboxRecords";
import { requestPolicy, sendRequest } from "./request";

const AUTH_PATH = "/api/auth";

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

// Sign-in requests judge every status themselves: a refused password is an answer.
const authPolicy = requestPolicy({ sessionRefusal: "answer" });

async function authRequest<T>(
  method: "GET" | "POST",
  path: string,
  body?: unknown,
): Promise<AuthResult<T>> {
  const answer = await sendRequest(`${AUTH_PATH}${path}`, {
    method,
    json: body,
    policy: authPolicy,
  });
  if (answer.ok) return { data: answer.body as T, error: null };
  const details = isObject(answer.body) ? answer.body : {};
  const nested = isObject(details.error) ? details.error : {};
  return {
    data: null,
    error: { ...details, ...nested, status: answer.status, statusText: answer.statusText },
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
    const answer = await sendRequest(`${AUTH_PATH}/request-password-reset`, {
      method: "POST",
      json: { email, client: "desktop" },
      policy: authPolicy,
    });
    return answer.ok;
  } catch {
    return false;
  }
}
