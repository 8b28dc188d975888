// A small signed-in account for frame and screen tests: two offices and the
// platform organisation, with handlers for the frame's requests.

import type { FakeHandler } from "./fakeShell";

export const demoUser = { id: "u1", name: "Dana Whitfield", email: "demo@pellam.test" };

export const demoOrganizations = [
  { id: "org-north", name: "North Riding", slug: "north", role: "admin" },
  { id: "org-south", name: "South Riding", slug: "south", role: "member" },
  { id: "org-admin", name: "Pellam Admin", slug: "admin", role: "platform_admin" },
];

export const summaries: Record<string, Record<string, unknown>> = {
  "org-north": {
    openCaseCount: 12,
    waitingCaseCount: 4,
    urgentCaseCount: 2,
    resolvedThisMonthCount: 7,
  },
  "org-south": { openCaseCount: 3, waitingCaseCount: 1, resolvedThisMonthCount: 9 },
};

export const viewCounts: Record<string, Record<string, number>> = {
  "org-north": {
    my_queue: 5,
    unassigned: 3,
    all_open: 12,
    email: 4,
    phone: 4,
    walk_in: 2,
    mail: 1,
    other: 1,
  },
  "org-south": {
    my_queue: 1,
    unassigned: 0,
    all_open: 3,
    email: 1,
    phone: 1,
    walk_in: 1,
    mail: 0,
    other: 0,
  },
};

export function signedInHandlers(
  overrides: Record<string, FakeHandler> = {},
): Record<string, FakeHandler> {
  return {
    "GET /api/auth/get-session": () => ({ json: { user: demoUser, session: { id: "s1" } } }),
    "GET /api/me": () => ({ json: { user: demoUser, organizations: demoOrganizations } }),
    "GET /api/crm/bootstrap": (req) => {
      const summary = summaries[req.query.get("organizationId") ?? ""];
      return summary ? { json: { summary } } : { status: 403 };
    },
    "GET /api/crm/inbox/views": (req) => ({
      json: { counts: viewCounts[req.query.get("organizationId") ?? ""] },
    }),
    "GET /api/crm/cases": () => ({ json: [] }),
    "POST /api/auth/organization/set-active": () => ({ json: { ok: true } }),
    "POST /api/auth/sign-out": () => ({ json: { ok: true } }),
    ...overrides,
  };
}

export function signedOutHandlers(
  overrides: Record<string, FakeHandler> = {},
): Record<string, FakeHandler> {
  return { "GET /api/auth/get-session": () => ({ json: null }), ...overrides };
}
