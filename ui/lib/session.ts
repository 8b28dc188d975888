// What the window keeps about the signed-in person between pages: the case
// data that belongs to the session, and the mark that sends the sign-in page
// straight to its form after the server refused the session.

/** Per-window entries that belong to the signed-in person and office. */
export const SESSION_CASE_KEYS = [
  "pellam-case-status",
  "pellam-case-audit",
  "pellam-peek-drafts",
] as const;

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
