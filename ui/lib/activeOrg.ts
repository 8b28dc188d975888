// The office this window works in, kept in the window's session storage so a
// reload keeps it and a new window starts without one. Storage that refuses
// access reads as "none" and silently skips writes.

import { redirect } from "react-router";

export const ACTIVE_ORG_KEY = "crm-active-org-id";

export function getActiveOrgId(): string | null {
  try {
    const value = window.sessionStorage.getItem(ACTIVE_ORG_KEY);
    return value ? value : null;
  } catch {
    return null;
  }
}

export function setActiveOrgId(id: string): void {
  try {
    window.sessionStorage.setItem(ACTIVE_ORG_KEY, id);
  } catch {
    // storage refused: the office is chosen again on the next load
  }
}

export function clearActiveOrgId(): void {
  try {
    window.sessionStorage.removeItem(ACTIVE_ORG_KEY);
  } catch {
    // storage refused: nothing stored to remove
  }
}

/**
 * For the loaders of screens under the frame: the active office id, or a
 * thrown redirect to "/dashboard", whose loader chooses one.
 */
export function requireActiveOrgId(): string {
  const id = getActiveOrgId();
  if (!id) throw redirect("/dashboard");
  return id;
}
