import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import {
  AUDIT_STORE_KEY,
  auditSentence,
  loadAuditTrail,
  parseAuditEntry,
  storedAuditEntries,
  storePending,
  updateContactMethod,
  type AuditEntry,
} from "./audit";
import { CaseRequestError } from "./newCase";

function audit(partial: Partial<AuditEntry>): AuditEntry {
  return {
    id: "a1",
    field: "contact_method",
    oldValue: null,
    newValue: null,
    actorName: "Dana",
    at: "2025-03-14T10:00:00Z",
    pending: false,
    ...partial,
  };
}

describe("auditSentence", () => {
  it.each<[Partial<AuditEntry>, string]>([
    [
      { oldValue: "phone", newValue: "walk_in" },
      "Dana changed contact method from Phone to Walk-in",
    ],
    [{ oldValue: null, newValue: "email" }, "Dana set contact method to Email"],
    [
      { oldValue: "fax", newValue: "carrier_pigeon" },
      "Dana changed contact method from Not recorded to Not recorded",
    ],
    [{ field: "status", oldValue: null, newValue: "closed" }, "Dana set status to Closed"],
    [
      { field: "status", oldValue: "in_progress", newValue: "hold" },
      "Dana changed status from Call to Hold",
    ],
    [
      { field: "due_at", oldValue: "2025-01-01", newValue: null },
      "Dana changed due at from 2025-01-01 to empty",
    ],
    [{ field: "priority", newValue: "urgent", actorName: "  " }, "Staff set priority to urgent"],
  ])("%j", (partial, sentence) => {
    expect(auditSentence(audit(partial))).toBe(sentence);
  });
});

describe("parseAuditEntry", () => {
  it.each<[string, unknown, Partial<AuditEntry> | null]>([
    [
      "a full entry, trimmed",
      { id: " x ", at: "t", field: "status", oldValue: " a ", newValue: "b", actorName: " Dana " },
      { id: "x", field: "status", oldValue: "a", actorName: "Dana" },
    ],
    [
      "createdAt for at, actor for the name, the default field",
      { id: "x", createdAt: "t", actor: "Sam" },
      { at: "t", actorName: "Sam", field: "contact_method" },
    ],
    [
      "blank values as absent",
      { id: "x", at: "t", oldValue: " ", actorName: "" },
      { oldValue: null, actorName: "Staff" },
    ],
    ["no id", { at: "t" }, null],
    ["no time", { id: "x", at: " " }, null],
  ])("%s", (_name, raw, expected) => {
    const entry = parseAuditEntry(raw);
    if (expected === null) expect(entry).toBeNull();
    else expect(entry).toMatchObject(expected);
  });
});

describe("the audit trail and contact method changes", () => {
  let shell: FakeShell;
  afterEach(() => shell?.uninstall());

  const change = {
    organizationId: "org-1",
    caseId: "case/1",
    method: "walk_in",
    previous: "phone" as const,
    actorName: " Dana ",
  };

  it("refuses a method outside the five without sending anything", async () => {
    shell = installFakeShell();
    await expect(updateContactMethod({ ...change, method: "fax" })).rejects.toMatchObject({
      reason: "failed",
      field: "contactMethod",
    });
    expect(shell.requests).toHaveLength(0);
  });

  it("sends the PATCH with the case id percent-encoded", async () => {
    shell = installFakeShell({ "PATCH /api/crm/cases/case%2F1": () => ({ json: { audit: [] } }) });
    await updateContactMethod(change);
    expect(shell.requests[0].path).toBe("/api/crm/cases/case%2F1?organizationId=org-1");
    expect(shell.requests[0].json()).toEqual({ contactMethod: "walk_in" });
  });

  it.each([
    [
      "entries",
      {
        entries: [
          {
            id: "s1",
            at: "2025-03-14T10:00:00Z",
            field: "contact_method",
            newValue: "walk_in",
            actorName: " Sam ",
          },
        ],
      },
    ],
    [
      "audit list",
      {
        audit: [
          { id: "s0", at: "t", field: "status", newValue: "walk_in" },
          { id: "s1", at: "t", field: "contact_method", newValue: "walk_in", actorName: "Sam" },
        ],
      },
    ],
    [
      "audit object",
      {
        audit: {
          id: "s1",
          at: "t",
          field: "contact_method",
          newValue: "walk_in",
          actorName: "Sam",
        },
      },
    ],
    [
      "entry object",
      {
        entry: {
          id: "s1",
          at: "t",
          field: "contact_method",
          newValue: "walk_in",
          actorName: "Sam",
        },
      },
    ],
    [
      "bare entry",
      { id: "s1", at: "t", field: "contact_method", newValue: "walk_in", actorName: "Sam" },
    ],
  ])("takes the confirmed entry from an answer with %s and stores it", async (_name, body) => {
    shell = installFakeShell({ "PATCH /api/crm/cases/case%2F1": () => ({ json: body }) });
    const entry = await updateContactMethod(change);
    expect(entry).toMatchObject({
      id: "s1",
      oldValue: "phone",
      newValue: "walk_in",
      actorName: "Sam",
      pending: false,
    });
    expect(storedAuditEntries("org-1", "case/1").map((e) => e.id)).toEqual(["s1"]);
  });

  it("gives an unchanged entry and stores nothing when the answer's audit has no match", async () => {
    shell = installFakeShell({
      "PATCH /api/crm/cases/case%2F1": () => ({ json: { entries: [] } }),
    });
    const entry = await updateContactMethod(change);
    expect(entry.id).toBe("unchanged-case/1-walk_in");
    expect(entry).toMatchObject({ actorName: "Staff", pending: false, oldValue: "phone" });
    expect(storedAuditEntries("org-1", "case/1")).toEqual([]);
  });

  it("looks the change up in the trail when the answer carries no audit", async () => {
    shell = installFakeShell({
      "PATCH /api/crm/cases/case%2F1": () => ({ status: 204 }),
      "GET /api/crm/cases/case%2F1/audit": () => ({
        json: [
          { id: "old", at: "2025-03-01T00:00:00Z", field: "contact_method", newValue: "walk_in" },
          { id: "new", at: "2025-03-14T00:00:00Z", field: "contact_method", newValue: "walk_in" },
        ],
      }),
    });
    expect((await updateContactMethod(change)).id).toBe("new");
  });

  it("keeps an unconfirmed change pending until the trail shows it, then forgets it", async () => {
    let trail: unknown = { status: 404 };
    shell = installFakeShell({
      "PATCH /api/crm/cases/case%2F1": () => ({ json: { ok: true } }),
      "GET /api/crm/cases/case%2F1/audit": () => trail as { status: number },
    });
    const entry = await updateContactMethod(change);
    expect(entry).toMatchObject({
      pending: true,
      actorName: "Dana",
      oldValue: "phone",
      newValue: "walk_in",
    });
    expect(entry.id).toMatch(/^pending-audit-/);

    // No audit route: the window's own entry stands in.
    expect((await loadAuditTrail("org-1", "case/1")).map((e) => [e.id, e.pending])).toEqual([
      [entry.id, true],
    ]);

    // The route answers without the change: still pending, after the server's entries.
    trail = {
      json: {
        entries: [{ id: "s-old", at: "2000-01-01T00:00:00Z", field: "status", newValue: "call" }],
      },
    };
    expect((await loadAuditTrail("org-1", "case/1")).map((e) => e.id)).toEqual([entry.id, "s-old"]);

    // The route shows it: the pending entry is gone from the list and the store.
    trail = {
      json: [
        { id: "s1", at: "2025-03-14T10:00:00Z", field: "contact_method", newValue: "walk_in" },
      ],
    };
    expect((await loadAuditTrail("org-1", "case/1")).map((e) => [e.id, e.pending])).toEqual([
      ["s1", false],
    ]);
    expect(storedAuditEntries("org-1", "case/1")).toEqual([]);
  });

  it("keeps only the newer of two pending changes to the same value", () => {
    storePending("o", "c", audit({ id: "p1", newValue: "email", pending: true }));
    storePending("o", "c", audit({ id: "p2", newValue: "mail", pending: true }));
    storePending("o", "c", audit({ id: "p3", newValue: "email", pending: true }));
    expect(storedAuditEntries("o", "c").map((e) => e.id)).toEqual(["p3", "p2"]);
  });

  it.each([
    ["a 404 with nothing kept", { status: 404 }, "missing"],
    ["a 500", { status: 500 }, "failed"],
    ["an object without entries", { json: { items: [] } }, "failed"],
  ])("raises for %s", async (_name, reply, reason) => {
    shell = installFakeShell({ "GET /api/crm/cases/c/audit": () => reply });
    const error = await loadAuditTrail("o", "c").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(CaseRequestError);
    expect(error).toMatchObject({ reason });
  });

  it.each([
    [404, "missing"],
    [422, "failed"],
    [500, "failed"],
  ])("a %s to the change is %s", async (status, reason) => {
    shell = installFakeShell({ "PATCH /api/crm/cases/case%2F1": () => ({ status }) });
    await expect(updateContactMethod(change)).rejects.toMatchObject({ reason });
  });

  it("reads unreadable stored contents as empty", () => {
    window.sessionStorage.setItem(AUDIT_STORE_KEY, "[1,2]");
    expect(storedAuditEntries("o", "c")).toEqual([]);
    window.sessionStorage.setItem(AUDIT_STORE_KEY, "{not json");
    storePending("o", "c", audit({ id: "p1", pending: true }));
    expect(storedAuditEntries("o", "c").map((e) => e.id)).toEqual(["p1"]);
  });
});
