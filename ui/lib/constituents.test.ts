import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeHandler, type FakeShell } from "../test/fakeShell";
import {
  auditAction,
  auditValue,
  constituentApiPath,
  constituentPagePath,
  isProfileEmpty,
  isRecordTab,
  loadConstituentActivity,
  loadConstituentAudit,
  loadConstituentProfile,
  loadConstituentRecord,
  mailtoUri,
  nextAppointment,
  parsePage,
  readActivityItem,
  readAuditEntry,
  readProfile,
  readRegisterPage,
  recordTabs,
  RecordRequestError,
  registerRange,
  searchConstituents,
  sortActivity,
  BACKFILL_CONCURRENCY,
  type ActivityItem,
  type ConstituentAppointment,
} from "./constituents";
import { redirectLocation } from "./load";
import { isRequestError } from "./request";
import { constituentDisplayName } from "./vocabulary";

let shell: FakeShell | null = null;

function serve(routes: Record<string, FakeHandler>) {
  shell = installFakeShell(routes);
  return shell;
}

afterEach(() => {
  shell?.uninstall();
  shell = null;
  window.sessionStorage.clear();
});

async function failure(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error("expected the load to fail");
}

describe("record tabs", () => {
  it("lists the six tabs in order and knows exactly their ids", () => {
    expect(recordTabs.map((t) => t.label)).toEqual([
      "Overview",
      "Cases",
      "Activity",
      "Documents",
      "Appointments",
      "Audit log",
    ]);
    for (const tab of recordTabs) expect(isRecordTab(tab.id)).toBe(true);
    for (const other of ["notes", "", "Cases", null, 3]) expect(isRecordTab(other)).toBe(false);
  });
});

describe("paths", () => {
  it("percent-encodes ids from addresses in API and page paths", () => {
    expect(constituentApiPath("org 1", "a/b?c#d", "/audit")).toBe(
      "/api/crm/constituents/a%2Fb%3Fc%23d/audit?organizationId=org+1",
    );
    expect(constituentPagePath("../x")).toBe("/dashboard/constituents/..%2Fx");
    expect(constituentPagePath("p 1", "documents")).toBe(
      "/dashboard/constituents/p%201?tab=documents",
    );
    expect(constituentPagePath("p1", "cases")).toBe("/dashboard/constituents/p1");
  });
});

describe("names", () => {
  it.each([
    [{ firstName: "Ana", lastName: "Ruiz" }, "Ana Ruiz"],
    [{ firstName: "Ana", lastName: null }, "Ana"],
    [{ firstName: null, lastName: "Ruiz" }, "Ruiz"],
    [{ firstName: null, lastName: null }, "Unnamed constituent"],
  ])("a person %j shows as %j", (person, expected) => {
    expect(constituentDisplayName(person)).toBe(expected);
  });
});

describe("the record", () => {
  const record = (extra: Record<string, unknown>) => ({
    constituent: { id: "p1", firstName: " Ana ", lastName: "", email: "ana@example.test" },
    cases: [],
    ...extra,
  });

  it.each([
    ["no cases and no counts", record({}), 0, 0],
    [
      "a server open count and a derived closed count",
      record({
        openCaseCount: 3,
        cases: [
          { id: "c1", title: "Passport", status: "closed", contactMethod: "email" },
          { id: "c2", title: "Benefit", status: "resolved", contactMethod: "phone" },
        ],
      }),
      3,
      2,
    ],
    [
      "invalid counts are derived",
      record({
        openCaseCount: -1,
        closedCaseCount: "4",
        cases: [
          { id: "c1", title: "Passport", status: "closed", contactMethod: "email" },
          { id: "c2", title: "Benefit", status: "call", contactMethod: "phone" },
          { id: "c3", status: "call", contactMethod: "phone" },
        ],
      }),
      1,
      1,
    ],
  ])("%s", async (_name, body, open, closed) => {
    serve({ "GET /api/crm/constituents/p1": () => ({ json: body }) });
    const loaded = await loadConstituentRecord("org", "p1");
    expect(loaded.person).toMatchObject({ id: "p1", firstName: "Ana", lastName: null });
    expect([loaded.openCaseCount, loaded.closedCaseCount]).toEqual([open, closed]);
  });

  it("reads case summaries with their fallbacks, in server order", async () => {
    serve({
      "GET /api/crm/constituents/p1": () => ({
        json: record({
          cases: [
            {
              id: "c-2",
              title: "B",
              reference: "R-2",
              status: "hold",
              contactMethod: "walk_in",
              openedAt: "2026-01-02",
              assignedToName: " Jo ",
            },
            { id: "abc-123456", title: "A", contactMethod: "mail", createdAt: "2026-01-01" },
            { id: "c-3", title: "C", contactMethod: "email" },
          ],
        }),
      }),
    });
    const { cases } = await loadConstituentRecord("org", "p1");
    expect(cases).toEqual([
      {
        id: "c-2",
        title: "B",
        reference: "R-2",
        status: "hold",
        contactMethod: "walk_in",
        assignedToName: "Jo",
        openedAt: "2026-01-02",
      },
      {
        id: "abc-123456",
        title: "A",
        reference: "P-123456",
        status: "need_more_info",
        contactMethod: "mail",
        assignedToName: null,
        openedAt: "2026-01-01",
      },
      {
        id: "c-3",
        title: "C",
        reference: "P-C3",
        status: "need_more_info",
        contactMethod: "email",
        assignedToName: null,
        openedAt: "",
      },
    ]);
  });

  it("looks up unknown contact methods one case at a time, keeping failures as null", async () => {
    const methods: Record<string, FakeHandler> = {
      "GET /api/crm/cases/fax": () => ({ json: { case: { contactMethod: "phone" } } }),
      "GET /api/crm/cases/broken": () => ({ status: 500 }),
      "GET /api/crm/cases/odd": () => ({ json: { case: { contactMethod: "pigeon" } } }),
      "GET /api/crm/cases/gone": () => "offline",
    };
    const fake = serve({
      "GET /api/crm/constituents/p1": () => ({
        json: record({
          cases: [
            { id: "fax", title: "1", contactMethod: "fax" },
            { id: "known", title: "2", contactMethod: "email" },
            { id: "broken", title: "3" },
            { id: "odd", title: "4" },
            { id: "gone", title: "5" },
          ],
        }),
      }),
      ...methods,
    });
    const { cases } = await loadConstituentRecord("org", "p1");
    expect(cases.map((c) => c.contactMethod)).toEqual(["phone", "email", null, null, null]);
    const lookups = fake.requests.filter((r) => r.pathname.startsWith("/api/crm/cases/"));
    expect(lookups.map((r) => r.pathname).sort()).toEqual([
      "/api/crm/cases/broken",
      "/api/crm/cases/fax",
      "/api/crm/cases/gone",
      "/api/crm/cases/odd",
    ]);
  });

  it("keeps the look-ups in flight together, but never more than the bound", async () => {
    let inFlight = 0;
    let most = 0;
    const cases = Array.from({ length: BACKFILL_CONCURRENCY * 3 }, (_, i) => ({
      id: `c${i}`,
      title: `Case ${i}`,
    }));
    shell = installFakeShell(
      { "GET /api/crm/constituents/p1": () => ({ json: record({ cases }) }) },
      {
        fallback: async () => {
          inFlight += 1;
          most = Math.max(most, inFlight);
          await new Promise((resolve) => setTimeout(resolve, 0));
          inFlight -= 1;
          return { json: { case: { contactMethod: "other" } } };
        },
      },
    );
    const loaded = await loadConstituentRecord("org", "p1");
    expect(loaded.cases.every((c) => c.contactMethod === "other")).toBe(true);
    expect(most).toBe(BACKFILL_CONCURRENCY);
  });

  it("fails the whole load with the redirect to sign-in when a look-up is refused", async () => {
    window.sessionStorage.setItem("pellam-case-status", "{}");
    serve({
      "GET /api/crm/constituents/p1": () => ({
        json: record({ cases: [{ id: "c1", title: "A" }] }),
      }),
      "GET /api/crm/cases/c1": () => ({ status: 401 }),
    });
    const error = await failure(loadConstituentRecord("org", "p1"));
    expect(redirectLocation(error)).toBe("/login");
    expect(window.sessionStorage.getItem("pellam-case-status")).toBeNull();
  });

  it.each([
    ["no answer", (): ReturnType<FakeHandler> => "offline", "offline"],
    ["404", () => ({ status: 404 }), "missing"],
    ["500", () => ({ status: 500 }), "failed"],
    ["a body that is not JSON", () => ({ text: "<html>" }), "failed"],
    ["no cases array", () => ({ json: { constituent: { id: "p1" } } }), "failed"],
    ["a person without an id", () => ({ json: { constituent: { id: " " }, cases: [] } }), "failed"],
  ] as const)("%s fails as %s", async (_name, handler, reason) => {
    serve({ "GET /api/crm/constituents/p1": handler });
    const error = await failure(loadConstituentRecord("org", "p1"));
    expect(error).toBeInstanceOf(RecordRequestError);
    expect(isRequestError(error) && error.reason).toBe(reason);
    expect((error as Error).name).toBe("RecordRequestError");
  });

  it.each([401, 403])("a %s redirects to sign-in", async (status) => {
    serve({ "GET /api/crm/constituents/p1": () => ({ status }) });
    expect(redirectLocation(await failure(loadConstituentRecord("org", "p1")))).toBe("/login");
  });
});

describe("the profile", () => {
  it("reads the profile object, else the answer itself", () => {
    expect(readProfile({ profile: { riding: " North " }, riding: "South" }).riding).toBe("North");
    expect(readProfile({ riding: "South", createdAt: "2020-01-01" })).toMatchObject({
      riding: "South",
      memberSince: "2020-01-01",
    });
  });

  it("keeps label names from strings and named objects", () => {
    const profile = readProfile({
      labels: [" Housing/Repairs ", { name: "Urgent" }, "", 4, { id: "x" }, null],
    });
    expect(profile.labels).toEqual(["Housing/Repairs", "Urgent"]);
    expect(readProfile({ labels: "Urgent" }).labels).toEqual([]);
  });

  const blank = readProfile({});
  it.each([
    ["nothing at all", {}, true],
    ["a consent date alone", { consentAt: "2024-01-01" }, true],
    ["consent not on file", { consentOnFile: false }, false],
    ["a label", { labels: ["Urgent"] }, false],
    ["a household", { household: "2 adults" }, false],
    ["a blank riding", { riding: "  " }, true],
  ])("%s is empty: %s", (_name, raw, expected) => {
    expect(isProfileEmpty(readProfile(raw))).toBe(expected);
    expect(isProfileEmpty(blank)).toBe(true);
  });

  it("fails when the answer is not an object", async () => {
    serve({ "GET /api/crm/constituents/p1/profile": () => ({ json: [] }) });
    expect(await failure(loadConstituentProfile("org", "p1"))).toMatchObject({ reason: "failed" });
  });
});

describe("activity", () => {
  it.each([
    ["kind case", { id: "1", kind: "case", at: "2026-01-01" }, "case"],
    ["type call without kind", { id: "2", type: "call", occurredAt: "2026-01-01" }, "call"],
    ["kind note", { id: "3", kind: "note", at: "2026-01-01" }, null],
    ["kind Email in capitals", { id: "4", kind: "Email", at: "2026-01-01" }, null],
    ["no time", { id: "5", kind: "email" }, null],
    ["no id", { kind: "email", at: "2026-01-01" }, null],
  ])("%s reads as %s", (_name, raw, kind) => {
    expect(readActivityItem(raw)?.kind ?? null).toBe(kind);
  });

  it("reads each field from its fallbacks", () => {
    expect(
      readActivityItem({
        id: "i",
        kind: "interaction",
        createdAt: "t",
        subject: "S",
        actorName: " ",
        staffName: "Jo",
        externalContactName: "CRA",
        status: "hold",
      }),
    ).toEqual({
      id: "i",
      kind: "interaction",
      at: "t",
      caseId: null,
      title: "S",
      body: null,
      actor: "Jo",
      counterparty: "CRA",
      status: "hold",
    });
  });

  it.each([
    ["an object with an empty items list", { items: [] }, []],
    [
      "a bare list",
      [
        { id: "1", kind: "call", at: "t" },
        { id: "2", kind: "note", at: "t" },
      ],
      ["1"],
    ],
  ])("%s gives its kept items", async (_name, body, ids) => {
    serve({ "GET /api/crm/constituents/p1/activity": () => ({ json: body }) });
    const { items } = await loadConstituentActivity("org", "p1");
    expect(items.map((i) => i.id)).toEqual(ids);
  });

  it("an object holding only an entries list fails", async () => {
    serve({ "GET /api/crm/constituents/p1/activity": () => ({ json: { entries: [] } }) });
    expect(await failure(loadConstituentActivity("org", "p1"))).toMatchObject({ reason: "failed" });
  });

  const item = (id: string, at: string): ActivityItem => ({
    id,
    kind: "call",
    at,
    caseId: null,
    title: "",
    body: null,
    actor: null,
    counterparty: null,
    status: null,
  });

  it("sorts oldest first, equal times by id, undated last, without touching the input", () => {
    const input = [
      item("late", "2026-03-01T10:00:00Z"),
      item("x", "not a date"),
      item("b", "2026-01-01T10:00:00Z"),
      item("a", "2026-01-01T10:00:00Z"),
      item("early", "2026-01-01T06:00:00-05:00"),
    ];
    expect(sortActivity(input).map((i) => i.id)).toEqual(["a", "b", "early", "late", "x"]);
    expect(input[0].id).toBe("late");
  });
});

describe("appointments", () => {
  const at = (id: string, time: string): ConstituentAppointment => ({
    id,
    at: time,
    withName: null,
    summary: null,
  });
  const now = Date.parse("2026-05-10T12:00:00Z");

  it.each([
    [
      "the earliest upcoming",
      [
        at("far", "2026-06-01T09:00:00Z"),
        at("soon", "2026-05-11T09:00:00Z"),
        at("past", "2026-05-09T09:00:00Z"),
      ],
      "soon",
    ],
    [
      "one exactly now",
      [at("now", "2026-05-10T12:00:00Z"), at("later", "2026-05-10T13:00:00Z")],
      "now",
    ],
    [
      "an unparseable time over a past one",
      [at("past", "2026-05-09T12:00:00Z"), at("odd", "someday")],
      "odd",
    ],
    [
      "a dated upcoming one over an unparseable one",
      [at("odd", "someday"), at("next", "2026-05-12T12:00:00Z")],
      "next",
    ],
    ["only past ones", [at("past", "2026-05-09T12:00:00Z")], null],
    ["none", [], null],
  ])("chooses %s", (_name, list, expected) => {
    expect(nextAppointment(list, now)?.id ?? null).toBe(expected);
  });
});

describe("the audit log", () => {
  it.each([
    ["Update", "phone", null, "updated"],
    [" Archive ", "phone", null, "archived"],
    ["merge", "record", null, "merged"],
    ["DELETED", "email", "a", "deleted"],
    ["renamed", "record", null, "created"],
    [undefined, "constituent", null, "created"],
    [undefined, "Constituent", "Ana", "updated"],
    [42, "record", null, "created"],
    [undefined, "phone", null, "updated"],
  ])("action %j on field %j with old value %j reads %s", (action, field, oldValue, expected) => {
    expect(auditAction(action, field, oldValue)).toBe(expected);
  });

  it.each([
    [" 613-555-0101 ", "613-555-0101"],
    ["   ", null],
    [null, null],
    [undefined, null],
    [42, "42"],
    [false, "false"],
    [Number.NaN, null],
    [["a", 1], '["a",1]'],
    [{ city: "Hull", ok: true }, '{"city":"Hull","ok":true}'],
  ])("value %j reads as %j", (value, expected) => {
    expect(auditValue(value)).toBe(expected);
  });

  it("drops entries without a field and reads the actor's fallback", async () => {
    serve({
      "GET /api/crm/constituents/p1/audit": () => ({
        json: {
          entries: [
            { id: "1", at: "t", action: "update", oldValue: "a", newValue: "b" },
            { id: "2", createdAt: "t", field: "constituent" },
            { id: "3", at: "t", field: "phone", actorName: "Jo", newValue: 5 },
          ],
        },
      }),
    });
    const { entries } = await loadConstituentAudit("org", "p1");
    expect(entries).toEqual([
      {
        id: "2",
        at: "t",
        field: "constituent",
        actor: "Staff",
        action: "created",
        oldValue: null,
        newValue: null,
      },
      {
        id: "3",
        at: "t",
        field: "phone",
        actor: "Jo",
        action: "updated",
        oldValue: null,
        newValue: "5",
      },
    ]);
    expect(readAuditEntry({ id: "x", at: "t", field: " " })).toBeNull();
  });
});

describe("the register", () => {
  it.each([
    [null, 1],
    ["3", 3],
    ["0", 1],
    ["-2", 1],
    ["2.5", 1],
    ["abc", 1],
    ["", 1],
  ])("page %j reads as %d", (value, expected) => {
    expect(parsePage(value)).toBe(expected);
  });

  it("reads rows from data when it is a list, pageCount 1 when absent", () => {
    expect(
      readRegisterPage({ data: [{ id: "p1", openCaseCount: 2 }, { name: "no id" }], total: 1 }),
    ).toEqual({
      rows: [
        {
          id: "p1",
          preferredName: null,
          firstName: null,
          lastName: null,
          email: null,
          phone: null,
          city: null,
          province: null,
          openCaseCount: 2,
          closedCaseCount: 0,
        },
      ],
      total: 1,
      pageCount: 1,
    });
    expect(readRegisterPage({ data: "rows", total: 4, pageCount: 2 })).toEqual({
      rows: [],
      total: 4,
      pageCount: 2,
    });
  });

  it.each([
    [3, 10, 60, "51–60 of 60"],
    [1, 25, 100000, "1–25 of 100,000"],
    [1, 3, 0, null],
    [1, 0, 12, null],
  ])("page %d with %d rows of %d reads %j", (page, rows, total, expected) => {
    expect(registerRange(page, rows, total)).toBe(expected);
  });
});

describe("the search", () => {
  it("sends the trimmed text, leaves it out when blank, and reads the people", async () => {
    const fake = serve({
      "GET /api/crm/constituents": (req) => ({
        json: req.query.has("search")
          ? [{ id: "p1", preferredName: "Sam", city: " Hull " }, { id: "" }]
          : [],
      }),
    });
    expect(await searchConstituents("org", "  sam ")).toEqual([
      {
        id: "p1",
        preferredName: "Sam",
        firstName: null,
        lastName: null,
        email: null,
        phone: null,
        city: "Hull",
        province: null,
      },
    ]);
    expect(await searchConstituents("org", "   ")).toEqual([]);
    expect(fake.requests.map((r) => r.path)).toEqual([
      "/api/crm/constituents?organizationId=org&search=sam",
      "/api/crm/constituents?organizationId=org",
    ]);
  });

  it.each([
    [() => ({ status: 401 }), "unauthorized", 401],
    [() => ({ status: 403 }), "unauthorized", 403],
    [() => ({ json: { data: [] } }), "failed", 200],
    [(): ReturnType<FakeHandler> => "offline", "offline", null],
  ] as const)("fails as %s", async (handler, reason, status) => {
    serve({ "GET /api/crm/constituents": handler });
    expect(await failure(searchConstituents("org", "x"))).toMatchObject({
      name: "RecordRequestError",
      reason,
      status,
    });
  });
});

describe("mail links", () => {
  it.each([
    ["ana@example.test", "mailto:ana@example.test"],
    ["a+b@example.test", "mailto:a%2Bb@example.test"],
    [
      "x?cc=boss@evil.test&body=hi@example.test",
      "mailto:x%3Fcc%3Dboss%40evil.test%26body%3Dhi@example.test",
    ],
    ["ana#frag@example.test", "mailto:ana%23frag@example.test"],
    ["no-at-sign", "mailto:no-at-sign"],
  ])("%j becomes %j", (address, expected) => {
    const uri = mailtoUri(address);
    expect(uri).toBe(expected);
    // One recipient, no headers, no fragment.
    expect(uri).not.toMatch(/[?&#]/);
  });
});
