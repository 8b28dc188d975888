// The signed-in workspace: who is signed in, in which offices, which office
// this window works in, and that office's queue summary. Also the two
// operations that change who or where the user is: the office switch and
// sign-out.

import { createContext, useContext } from "react";
import { clearActiveOrgId, getActiveOrgId, setActiveOrgId } from "./activeOrg";
import { clearApiCache } from "./api";
import { authClient, hasUser } from "./auth";
import { clearSessionFlags } from "./commands";
import { isObject } from "./inboxRecords";
import { resetCaseBrowser } from "./inbox";
import {
  LoadFailed,
  clearSessionCaseData,
  loadJson,
  markLoginRequired,
  redirectToLogin,
} from "./load";

export interface WorkspaceUser {
  id: string;
  name: string;
  email: string;
}

export interface Organization {
  id: string;
  name: string;
  slug: string;
  role: string;
}

export interface QueueSummary {
  openCaseCount?: unknown;
  waitingCaseCount?: unknown;
  urgentCaseCount?: unknown;
  resolvedThisMonthCount?: unknown;
}

export interface WorkspaceData {
  user: WorkspaceUser;
  /** Every organisation of the account, the platform "admin" one included. */
  organizations: Organization[];
  activeOrgId: string | null;
  noOffice: boolean;
  summary: QueueSummary | null;
  summaryFailed: boolean;
}

export interface WorkspaceContextValue {
  user: WorkspaceUser;
  organizations: Organization[];
  activeOrgId: string | null;
  summary: QueueSummary | null;
  switchOrg: (organizationId: string) => Promise<boolean>;
}

export const WorkspaceContext = createContext<WorkspaceContextValue | null>(null);

/** The workspace of the signed-in frame; throws when used outside it. */
export function useWorkspace(): WorkspaceContextValue {
  const value = useContext(WorkspaceContext);
  if (!value) throw new Error("useWorkspace is only available inside the workspace frame");
  return value;
}

/** The organisation slug of the platform's own administration, which is never an office. */
export const PLATFORM_ORG_SLUG = "admin";

export function isOffice(org: Organization): boolean {
  return org.slug !== PLATFORM_ORG_SLUG;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

export function parseMe(body: unknown): { user: WorkspaceUser; organizations: Organization[] } {
  const root = body && typeof body === "object" ? (body as Record<string, unknown>) : {};
  const rawUser =
    root.user && typeof root.user === "object" ? (root.user as Record<string, unknown>) : {};
  const rawOrgs = Array.isArray(root.organizations) ? root.organizations : [];
  const organizations = rawOrgs
    .filter(
      (o): o is Record<string, unknown> =>
        !!o && typeof o === "object" && text((o as Record<string, unknown>).id) !== "",
    )
    .map((o) => ({ id: text(o.id), name: text(o.name), slug: text(o.slug), role: text(o.role) }));
  return {
    user: { id: text(rawUser.id), name: text(rawUser.name), email: text(rawUser.email) },
    organizations,
  };
}

/** The office's queue summary; any failure but a refused session leaves it out. */
async function loadSummary(
  organizationId: string,
): Promise<{ summary: QueueSummary | null; failed: boolean }> {
  try {
    const body = await loadJson("/api/crm/bootstrap", { query: { organizationId } });
    const summary =
      isObject(body) && isObject(body.summary) ? (body.summary as QueueSummary) : null;
    return { summary, failed: false };
  } catch (error) {
    if (error instanceof LoadFailed) return { summary: null, failed: true };
    throw error;
  }
}

/** Loader of the workspace frame. */
export async function loadWorkspace(): Promise<WorkspaceData> {
  let session;
  try {
    session = await authClient.getSession();
  } catch {
    throw new LoadFailed();
  }
  if (!hasUser(session)) throw redirectToLogin();

  const { user, organizations } = parseMe(await loadJson("/api/me"));
  const offices = organizations.filter(isOffice);

  let activeOrgId: string | null = null;
  const stored = getActiveOrgId();
  if (stored && offices.some((o) => o.id === stored)) {
    activeOrgId = stored;
  } else if (offices.length > 0) {
    activeOrgId = offices[0].id;
    setActiveOrgId(activeOrgId);
  } else {
    clearActiveOrgId();
  }

  let summary: QueueSummary | null = null;
  let summaryFailed = false;
  if (activeOrgId) {
    const result = await loadSummary(activeOrgId);
    summary = result.summary;
    summaryFailed = result.failed;
  }

  return {
    user,
    organizations,
    activeOrgId,
    noOffice: offices.length === 0,
    summary,
    summaryFailed,
  };
}

/**
 * Makes `targetId` the window's office: the server must accept the activation
 * first (any non-2xx answer, or none, keeps the current office), then the
 * shell's cache is emptied, the id stored and `revalidate` reloads the data.
 * Resolves whether the switch happened.
 */
export async function switchOrg(
  targetId: string,
  currentId: string | null,
  revalidate: () => unknown,
): Promise<boolean> {
  let accepted: boolean;
  try {
    const result = await authClient.setActiveOrganization(targetId);
    accepted = result.error === null;
  } catch {
    accepted = false;
  }
  if (!accepted) return false;
  // The case data of the window belongs to the office it was written in.
  if (targetId !== currentId) clearSessionCaseData();
  await clearApiCache();
  setActiveOrgId(targetId);
  await revalidate();
  return true;
}

/**
 * Signs out and forgets everything the window holds for the person: case
 * data, case browser state, session flags, cached answers and the office.
 * A failed sign-out request still ends on "/login".
 */
export async function endSession(goToLogin: () => unknown): Promise<void> {
  try {
    await authClient.signOut();
  } catch {
    // the local state is cleared whatever the server says
  }
  clearSessionCaseData();
  resetCaseBrowser();
  clearSessionFlags();
  await clearApiCache();
  clearActiveOrgId();
  // Should the server have kept the session (the sign-out request failed),
  // sign-in must still show its form rather than lead straight back in.
  markLoginRequired();
  await goToLogin();
}
