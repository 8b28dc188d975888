import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { InboxRequestError, inboxClient, type InboxScope } from "./inbox";
import {
  getCaseBrowser,
  readCaseBrowserState,
  reloadCaseBrowserFromStorage,
  resetCaseBrowser,
  subscribeCaseBrowser,
  updateCaseBrowser,
} from "./inboxStorage";
import { installFakeApi, json, rawCase, type FakeApi, type FakeHandler } from "../test/fakeApi";

const scope: InboxScope = { organizationId: "org-1", user: { id: "u-1", name: "Dana Roy" } };
let api: FakeApi;

function serve(handler: FakeHandler) {
  api.setHandler(handler);
}

beforeEach(() => {
  api = installFakeApi(() => json(404, {}));
});
afterEach(() => api.uninstall());

async function reasonOf(promise: Promise<unknown>): Promise<string> {
  try {
    await promise;
  } catch (error) {
    expect(error).toBeInstanceOf(InboxRequestError);
    return (error as InboxRequestError).reason;
  }
  throw new Error("expected a failure");
}

describe("request failures", () => {
  const operations: [string, () => Promise<unknown>][] = [
    ["loadCases", () => inboxClient.loadCases(scope, "all_open")],
    ["searchCases", () => inboxClient.searchCases(scope, "all_open", "pass")],
    ["loadThread", () => inboxClient.loadThread(scope, "c1")],
    ["addNote", () => inboxClient.addNote(scope, "c1", "hi")],
    ["logCall", () => inboxClient.logCall(scope, "c1", "hi", null)],
    ["loadSimilar", () => inboxClient.loadSimilar(scope, "c1")],
    ["updateStatus", () => inboxClient.updateStatus(scope, "c1", "call")],
    ["loadViewCounts", () => inboxClient.loadViewCounts(scope)],
  ];

  it.each(operations)("%s: no answer is offline, 401 and 403 unauthorized, 500 failed", async (_name, run) => {
    serve(() => "offline");
    expect(await reasonOf(run())).toBe("offline");
    serve(() => json(403, {}));
    expect(await reasonOf(run())).toBe("unauthorized");
    serve(() => json(500, {}));
    expect(await reasonOf(run())).toBe("failed");
  });

  it("clears the window's case data on 401 but not on 403", async () => {
    sessionStorage.setItem("pellam-case-status", "{}");
    sessionStorage.setItem("pellam-case-audit", "[]");
    serve(() => json(403, {}));
    await reasonOf(inboxClient.loadThread(scope, "c1"));
    expect(sessionStorage.getItem("pellam-case-status")).toBe("{}");
    serve(() => json(401, {}));
    expect(await reasonOf(inboxClient.loadThread(scope, "c1"))).toBe("unauthorized");
    expect(sessionStorage.getItem("pellam-case-status")).toBeNull();
    expect(sessionStorage.getItem("pellam-case-audit")).toBeNull();
  });

  it.each([
    ["loadCases", () => inboxClient.loadCases(scope, "all_open"), "missing"],
    ["loadThread", () => inboxClient.loadThread(scope, "c1"), "missing"],
    ["loadSimilar", () => inboxClient.loadSimilar(scope, "c1"), "missing"],
    ["searchCases", () => inboxClient.searchCases(scope, "email", "x"), "missing"],
  ] as const)("%s treats 404 as %s", async (_name, run, reason) => {
    serve(() => json(404, {}));
    expect(await reasonOf(run())).toBe(reason);
  });
});

describe("loadCases", () => {
  it("asks for every case, scoped to the office, and filters by view newest first", async () => {
    serve(() =>
      json(200, [
        rawCase({ id: "old", assignedToUserId: "u-1", openedAt: "2024-01-01T00:00:00Z" }),
        rawCase({ id: "new", assignedToUserId: "u-1", openedAt: "2025-01-01T00:00:00Z" }),
        rawCase({ id: "theirs", assignedToUserId: "u-9" }),
        rawCase({ id: "done", assignedToUserId: "u-1", status: "closed" }),
        rawCase({ id: "done-legacy", assignedToUserId: "u-1", status: " resolved " }),
        rawCase({ id: "padded-open", assignedToUserId: "u-1", status: " review ", openedAt: "2023-01-01T00:00:00Z" }),
        { id: "broken" },
      ]),
    );
    const result = await inboxClient.loadCases(scope, "my_queue");
    expect(result.unfilterable).toBe(false);
    expect(result.cases.map((item) => item.id)).toEqual(["new", "old", "padded-open"]);
    expect(api.requests[0].path).toBe("/api/crm/cases");
    expect(api.requests[0].rawQuery).toBe("organizationId=org-1&status=all");
  });

  it.each([
    ["cases without any method", [rawCase({ id: "a", contactMethod: null })], "email", { count: 0, unfilterable: true }],
    ["no cases at all", [], "email", { count: 0, unfilterable: false }],
    ["methodless cases in a queue view", [rawCase({ id: "a", contactMethod: null })], "all_open", { count: 1, unfilterable: false }],
  ] as const)("with %s the %s view reads %j", async (_label, body, view, expected) => {
    serve(() => json(200, body));
    const result = await inboxClient.loadCases(scope, view);
    expect({ count: result.cases.length, unfilterable: result.unfilterable }).toEqual(expected);
  });

  it("fails on a body that is not a list", async () => {
    serve(() => json(200, { cases: [] }));
    expect(await reasonOf(inboxClient.loadCases(scope, "all_open"))).toBe("failed");
  });
});

describe("loadViewCounts", () => {
  const full = { my_queue: 1, unassigned: 2, all_open: 3, email: 4, phone: 5, walk_in: 6, mail: 7, other: 8 };

  it("uses the server's counts when complete", async () => {
    serve(() => json(200, { counts: full }));
    expect(await inboxClient.loadViewCounts(scope)).toEqual({ counts: full });
    expect(api.requests).toHaveLength(1);
  });

  it.each([
    ["a missing route", json(404, {})],
    ["an incomplete answer", json(200, { counts: { ...full, other: null } })],
  ])("computes the counts from the case list after %s", async (_label, viewsAnswer) => {
    serve((req) =>
      req.path === "/api/crm/inbox/views"
        ? viewsAnswer
        : json(200, [rawCase({ id: "a", assignedToUserId: "u-1", contactMethod: null })]),
    );
    const { counts } = await inboxClient.loadViewCounts(scope);
    expect(counts).toMatchObject({ my_queue: 1, unassigned: 0, all_open: 1, email: null });
    expect(api.requests.map((req) => req.path)).toEqual(["/api/crm/inbox/views", "/api/crm/cases"]);
  });

  it("lets a failed views answer reach the caller", async () => {
    serve(() => json(500, {}));
    expect(await reasonOf(inboxClient.loadViewCounts(scope))).toBe("failed");
    expect(api.requests).toHaveLength(1);
  });
});

describe("searchCases", () => {
  it("sends nothing for a blank query", async () => {
    expect(await inboxClient.searchCases(scope, "my_queue", "   ")).toEqual({ hits: [] });
    expect(api.requests).toHaveLength(0);
  });

  it.each([
    ["my_queue", "organizationId=org-1&q=passport+office&view=my_queue&assignee=u-1"],
    ["unassigned", "organizationId=org-1&q=passport+office&view=unassigned&assignee=unassigned"],
    ["all_open", "organizationId=org-1&q=passport+office&view=all_open"],
    ["walk_in", "organizationId=org-1&q=passport+office&view=walk_in&contactMethod=walk_in"],
  ] as const)("for %s sends %s", async (view, query) => {
    serve(() => json(200, []));
    await inboxClient.searchCases(scope, view, "  passport office ");
    expect(api.requests[0].path).toBe("/api/crm/search/cases");
    expect(api.requests[0].rawQuery).toBe(query);
  });

  it.each([
    ["a bare list", (hits: unknown[]) => hits, true],
    ["a list under hits", (hits: unknown[]) => ({ hits }), true],
    ["a list under cases", (hits: unknown[]) => ({ cases: hits }), true],
    ["a list under items", (hits: unknown[]) => ({ items: hits }), false],
  ])("accepts %s: %s", async (_label, wrap, accepted) => {
    serve(() => json(200, wrap([rawCase({ id: "a" })])));
    const run = inboxClient.searchCases(scope, "all_open", "x");
    if (accepted) expect((await run).hits).toHaveLength(1);
    else expect(await reasonOf(run)).toBe("failed");
  });

  it("reads title ranges, the server's snippet, or builds one from the summary", async () => {
    const longSummary = `${"a".repeat(100)}match${"b".repeat(100)}`;
    serve(() =>
      json(200, [
        rawCase({ id: "given", snippet: "server text", highlights: { title: [{ start: 0, end: 4 }], snippet: [{ start: 0, end: 6 }] } }),
        rawCase({ id: "built", description: longSummary, highlights: { description: [{ start: 100, end: 105 }] } }),
        rawCase({ id: "by-summary", summary: "short text", highlights: { summary: [{ start: 0, end: 5 }] } }),
        rawCase({ id: "nothing", summary: "short", highlights: {} }),
        { title: "no id" },
      ]),
    );
    const { hits } = await inboxClient.searchCases(scope, "all_open", "x");
    expect(hits.map((hit) => [hit.item.id, hit.titleRanges, hit.snippet, hit.snippetRanges])).toEqual([
      ["given", [{ start: 0, end: 4 }], "server text", [{ start: 0, end: 6 }]],
      ["built", [], longSummary.slice(60, 145), [{ start: 40, end: 45 }]],
      ["by-summary", [], "short text", [{ start: 0, end: 5 }]],
      ["nothing", [], null, []],
    ]);
  });
});

describe("status changes and overrides", () => {
  it("keeps a status locally when the server lacks the route, until the server agrees", async () => {
    let serverStatus = "need_more_info";
    serve((req) => {
      if (req.method === "PATCH") return json(404, {});
      return json(200, [rawCase({ id: "c1", status: serverStatus })]);
    });
    expect(await inboxClient.updateStatus(scope, "c1", "call")).toEqual({ saved: false });
    expect(api.requests[0].body).toEqual({ status: "call" });
    expect((await inboxClient.loadCases(scope, "all_open")).cases[0].status).toBe("call");

    serverStatus = "in_progress"; // an older word for "call": the server has caught up
    expect((await inboxClient.loadCases(scope, "all_open")).cases[0].status).toBe("in_progress");
    expect(JSON.parse(sessionStorage.getItem("pellam-case-status") ?? "{}")).toEqual({ "org-1": {} });
  });

  it("removes the override once the server saves the status", async () => {
    sessionStorage.setItem("pellam-case-status", JSON.stringify({ "org-1": { c1: "hold", c2: "call" } }));
    serve(() => json(200, {}));
    expect(await inboxClient.updateStatus(scope, "c1", "review")).toEqual({ saved: true });
    expect(JSON.parse(sessionStorage.getItem("pellam-case-status") ?? "{}")).toEqual({ "org-1": { c2: "call" } });
  });

  it.each([["not json"], ['"a string"'], ["[1,2]"]])("reads a stored value %s as no overrides", async (stored) => {
    sessionStorage.setItem("pellam-case-status", stored);
    serve(() => json(200, [rawCase({ id: "c1", status: "review" })]));
    expect((await inboxClient.loadCases(scope, "all_open")).cases[0].status).toBe("review");
  });
});

describe("thread, notes, calls, similar cases", () => {
  it("reads the thread: notes and only the call interactions", async () => {
    serve(() =>
      json(200, {
        case: { ...rawCase({ id: "c1" }), constituentCity: "Riverside", constituentProvince: " ON " },
        notes: [{ id: "n1", body: "Called", author: "Kim" }, { id: "n2" }],
        interactions: [
          { id: "i1", type: "phone_call", body: "Left a message", externalContactName: "IRCC", occurredAt: "2025-01-01" },
          { id: "i2", type: "email", body: "Reply" },
          { id: "i3", type: "log_call", body: "Spoke" },
        ],
      }),
    );
    const thread = await inboxClient.loadThread(scope, "a/b");
    expect(api.requests[0].path).toBe("/api/crm/cases/a%2Fb");
    expect(thread.constituent).toEqual({ name: "Sam Lee", city: "Riverside", province: "ON" });
    expect(thread.notes).toEqual([{ id: "n1", body: "Called", author: "Kim", createdAt: expect.any(String) }]);
    expect(thread.calls.map((call) => [call.id, call.author, call.contactName])).toEqual([
      ["i1", "Staff", "IRCC"],
      ["i3", "Staff", null],
    ]);
  });

  it.each([[{}], [{ case: { id: "c1" } }], [[]]])("fails on a detail answer %j", async (body) => {
    serve(() => json(200, body));
    expect(await reasonOf(inboxClient.loadThread(scope, "c1"))).toBe("failed");
  });

  it("saves a note, filling in what the answer leaves out", async () => {
    serve(() => json(201, {}));
    const note = await inboxClient.addNote({ ...scope, user: { id: "u-1", name: "  " } }, "c1", "Text");
    expect(api.requests[0]).toMatchObject({ method: "POST", path: "/api/crm/cases/c1/notes", body: { body: "Text", isPrivate: true } });
    expect(note).toMatchObject({ body: "Text", author: "You" });
    expect(note.id).toMatch(/^note-.+/);
  });

  it("logs a call, leaving out a missing contact name", async () => {
    serve(() => json(201, { id: "i9", staffName: "Dana Roy" }));
    const call = await inboxClient.logCall(scope, "c1", "Spoke", null);
    expect(api.requests[0].body).toEqual({ type: "phone_call", body: "Spoke" });
    expect(call).toMatchObject({ id: "i9", author: "Dana Roy", contactName: null });
    await inboxClient.logCall(scope, "c1", "Spoke", "IRCC");
    expect(api.requests[1].body).toEqual({ type: "phone_call", body: "Spoke", externalContactName: "IRCC" });
  });

  it("posts the case id for similar cases", async () => {
    serve(() => json(200, { similarCases: [{ caseId: "s1", title: "Old", similarity: 0.4 }] }));
    const answer = await inboxClient.loadSimilar(scope, "c1");
    expect(api.requests[0]).toMatchObject({ path: "/api/crm/cases/suggestions", body: { caseId: "c1" } });
    expect(answer.similarCases[0]).toMatchObject({ caseId: "s1", status: "closed", similarity: 0.4 });
  });
});

describe("case browser state", () => {
  beforeEach(() => resetCaseBrowser());

  it.each([
    [null, { selectedCaseId: null, view: "my_queue", search: "", layout: "list" }],
    [{ selectedCaseId: 4, view: "fax", search: null, layout: "Board" }, { selectedCaseId: null, view: "my_queue", search: "", layout: "list" }],
    [{ selectedCaseId: "c1", view: "mail", search: "x", layout: "board" }, { selectedCaseId: "c1", view: "mail", search: "x", layout: "board" }],
  ])("reads %j as %j", (stored, expected) => {
    expect(readCaseBrowserState(stored)).toEqual(expected);
  });

  it("stores a change and tells subscribers in the same turn; equal values notify nobody", () => {
    const listener = vi.fn();
    const unsubscribe = subscribeCaseBrowser(listener);
    updateCaseBrowser({ view: "phone", selectedCaseId: "c1" });
    expect(listener).toHaveBeenCalledTimes(1);
    expect(JSON.parse(sessionStorage.getItem("pellam-case-browser") ?? "null")).toEqual({
      selectedCaseId: "c1",
      view: "phone",
      search: "",
      layout: "list",
    });
    updateCaseBrowser({ view: "phone", selectedCaseId: "c1", layout: "list" });
    expect(listener).toHaveBeenCalledTimes(1);
    updateCaseBrowser({ selectedCaseId: null });
    expect(getCaseBrowser().selectedCaseId).toBeNull();
    expect(getCaseBrowser().view).toBe("phone");
    expect(listener).toHaveBeenCalledTimes(2);
    unsubscribe();
  });

  it("survives storage that refuses writes", () => {
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    updateCaseBrowser({ search: "passport" });
    expect(getCaseBrowser().search).toBe("passport");
    setItem.mockRestore();
  });

  it("re-reads a stored state", () => {
    sessionStorage.setItem("pellam-case-browser", JSON.stringify({ view: "unassigned", layout: "board" }));
    reloadCaseBrowserFromStorage();
    expect(getCaseBrowser()).toMatchObject({ view: "unassigned", layout: "board" });
  });
});
