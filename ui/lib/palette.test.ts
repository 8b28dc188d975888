import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  buildPaletteEntries,
  constituentUrl,
  findCases,
  findConstituents,
  openConstituentSegment,
  parsePaletteQuery,
  PaletteRequestError,
  searchPalette,
  type PaletteInputs,
  type PaletteOperations,
  type PaletteResults,
} from "./palette";
import type { RecordTab } from "./constituents";
import { installFakeApi, json, rawCase, type FakeApi, type FakeAnswer } from "../test/fakeApi";

describe("parsePaletteQuery", () => {
  it.each([
    ["", null, ""],
    ["   ", null, ""],
    ["Okafor", null, "okafor"],
    ["  Amara   OKAFOR ", null, "amara okafor"],
    ["documents", "documents", ""],
    ["Documents Okafor", "documents", "okafor"],
    ["okafor document", "documents", "okafor"],
    ["case 2025-0142", "cases", "2025-0142"],
    ["appointment lee appointment", "appointments", "lee"],
    // Only the first tab word counts; a later one is search text.
    ["activity overview smith", "activity", "overview smith"],
    ["audit smith", null, "audit smith"],
    ["docs smith", null, "docs smith"],
    ["constructor", null, "constructor"],
  ])("%j gives the tab %j and the text %j", (query, tab, text) => {
    expect(parsePaletteQuery(query)).toEqual({ tab, text });
  });
});

describe("addresses", () => {
  it.each<[string, RecordTab, string]>([
    ["c-1", "cases", "/dashboard/constituents/c-1"],
    ["c-1", "documents", "/dashboard/constituents/c-1?tab=documents"],
    ["a/b c", "overview", "/dashboard/constituents/a%2Fb%20c?tab=overview"],
  ])("constituentUrl(%j, %j) is %j", (id, tab, url) => {
    expect(constituentUrl(id, tab)).toBe(url);
  });

  it.each([
    ["/dashboard/constituents/c-1", "c-1"],
    ["/dashboard/constituents/a%2Fb", "a%2Fb"],
    ["/dashboard/constituents", null],
    ["/dashboard/constituents/c-1/notes", null],
    ["/dashboard/cases/c-1", null],
  ])("the constituent open at %j is %j", (pathname, segment) => {
    expect(openConstituentSegment(pathname)).toBe(segment);
  });
});

function operations() {
  const ops = {
    go: vi.fn(),
    setView: vi.fn(),
    runCommand: vi.fn(),
    openNewCase: vi.fn(),
    showShortcuts: vi.fn(),
  } satisfies PaletteOperations;
  return ops;
}

const found: PaletteResults = {
  constituents: [
    { id: "p1", label: "Amara Okafor", place: "Halifax, NS" },
    { id: "p/2", label: "Ben Okafor", place: null },
  ],
  cases: [{ id: "c1", reference: "2025-0142", title: "Okafor housing repair" }],
};

function entries(inputs: Partial<PaletteInputs>, ops = operations()) {
  return buildPaletteEntries(
    { query: "", results: null, openConstituentId: null, modifier: "Ctrl", ...inputs },
    ops,
  );
}

describe("buildPaletteEntries", () => {
  it("lists every view and action for an empty query, and the record tabs first on a record", () => {
    const away = entries({});
    expect(away.filter((e) => e.group === "views")).toHaveLength(10);
    expect(away.filter((e) => e.group === "actions")).toHaveLength(10);
    expect(away).toHaveLength(20);

    const onRecord = entries({ openConstituentId: "p1" });
    expect(onRecord.slice(0, 6).map((e) => e.id)).toEqual([
      "record-overview",
      "record-cases",
      "record-activity",
      "record-documents",
      "record-appointments",
      "record-audit",
    ]);
    expect(onRecord[0]).toMatchObject({
      group: "views",
      label: "Overview",
      hint: "This constituent",
    });
    expect(onRecord).toHaveLength(26);
  });

  it("puts found people and cases first, then views and actions, with hints and keys", () => {
    const list = entries({ query: "okafor", results: found });
    expect(list.map((e) => [e.id, e.group, e.label, e.hint])).toEqual([
      ["person-p1", "constituents", "Amara Okafor", "Halifax, NS"],
      ["person-p/2", "constituents", "Ben Okafor", null],
      ["case-c1", "cases", "2025-0142 Okafor housing repair", null],
    ]);
    const views = entries({ query: "queue" });
    expect(views.map((e) => [e.id, e.hint, e.keys])).toEqual([
      ["nav-my_queue", "Cases", ["Ctrl", "1"]],
    ]);
    const actions = entries({ query: "new case", modifier: "⌘" });
    expect(actions.map((e) => [e.id, e.keys])).toEqual([["action-new", ["⌘", "N"]]]);
  });

  it("leaves search results out until they are ready, and for an empty search text", () => {
    expect(entries({ query: "okafor" })).toEqual([]);
    expect(entries({ query: "documents", results: found }).some((e) => e.group === "cases")).toBe(
      false,
    );
  });

  it("on a record, a tab word alone offers that tab; with a surname it searches and opens people on that tab", () => {
    const ops = operations();
    const alone = entries({ query: "documents", openConstituentId: "p 9" }, ops);
    expect(alone.map((e) => e.id)).toEqual(["record-documents"]);
    alone[0].run("here");
    expect(ops.go).toHaveBeenLastCalledWith("/dashboard/constituents/p%209?tab=documents", "here");

    const withName = entries(
      { query: "documents okafor", results: found, openConstituentId: "p 9" },
      ops,
    );
    expect(withName.map((e) => e.id)).toEqual(["person-p1", "person-p/2", "case-c1"]);
    expect(withName[0].hint).toBe("Documents");
    withName[1].run("window");
    expect(ops.go).toHaveBeenLastCalledWith(
      "/dashboard/constituents/p%2F2?tab=documents",
      "window",
    );
  });

  it("runs each kind of entry through the host's operations", () => {
    const ops = operations();
    const list = entries({ query: "", results: null }, ops);
    const byId = (id: string) => list.find((e) => e.id === id)!;

    byId("nav-unassigned").run("here");
    expect(ops.setView).toHaveBeenCalledWith("unassigned");
    expect(ops.go).toHaveBeenLastCalledWith("/dashboard/cases?queue=unassigned", "here");

    ops.setView.mockClear();
    byId("nav-all_open").run("window");
    expect(ops.setView).not.toHaveBeenCalled();
    expect(ops.go).toHaveBeenLastCalledWith("/dashboard/cases?queue=open", "window");

    byId("action-offer").run("here");
    expect(ops.go).toHaveBeenLastCalledWith("/dashboard/appointments", "here");
    entries({ openConstituentId: "p1" }, ops)
      .find((e) => e.id === "action-offer")!
      .run("window");
    expect(ops.go).toHaveBeenLastCalledWith(
      "/dashboard/constituents/p1?tab=appointments",
      "window",
    );

    byId("action-settings").run("window");
    expect(ops.go).toHaveBeenLastCalledWith("/dashboard/settings/labels", "window");
    byId("action-new").run("here");
    expect(ops.openNewCase).toHaveBeenCalledTimes(1);
    for (const [id, command] of [
      ["action-reply", "reply"],
      ["action-note", "note"],
      ["action-call", "call"],
      ["action-assign", "assign"],
      ["action-status", "status"],
      ["action-templates", "templates"],
      ["action-search", "search"],
    ]) {
      byId(id).run("here");
      expect(ops.runCommand, id).toHaveBeenLastCalledWith(command);
    }
    const found = entries(
      {
        query: "okafor",
        results: { constituents: [], cases: [{ id: "c 1", reference: "R", title: "T" }] },
      },
      ops,
    );
    found[0].run("here");
    expect(ops.go).toHaveBeenLastCalledWith("/dashboard/cases/c%201", "here");
  });

  it("finds nothing for a query that matches nothing anywhere", () => {
    expect(
      entries({ query: "zzqx", results: { constituents: [], cases: [] }, openConstituentId: "p1" }),
    ).toEqual([]);
  });
});

describe("the palette's searches", () => {
  let api: FakeApi;
  beforeEach(() => {
    api = installFakeApi(() => json(404, {}));
  });
  afterEach(() => api.uninstall());

  it("reads constituents: names through the display rule, place from city and province, records without an id dropped", async () => {
    api.setHandler(() =>
      json(200, [
        {
          id: "p1",
          preferredName: " Mara ",
          firstName: "Amara",
          lastName: "Okafor",
          city: "Halifax",
          province: "NS",
        },
        { id: "p2", firstName: "Ben", lastName: " Okafor ", city: "  ", province: "NS" },
        { id: "p3", firstName: "", lastName: "", city: "Truro" },
        { id: "  ", firstName: "No", lastName: "Id" },
        { firstName: "No", lastName: "Id" },
        "not a record",
      ]),
    );
    expect(await findConstituents("org-1", "  okafor ")).toEqual([
      { id: "p1", label: "Mara", place: "Halifax, NS" },
      { id: "p2", label: "Ben Okafor", place: "NS" },
      { id: "p3", label: "Unnamed constituent", place: "Truro" },
    ]);
    expect(api.requests[0].path).toBe("/api/crm/constituents");
    expect(api.requests[0].rawQuery).toBe("organizationId=org-1&search=okafor");
  });

  it("reads a constituent answer that is not a list as nobody found", async () => {
    api.setHandler(() => json(200, { data: [] }));
    expect(await findConstituents("org-1", "x")).toEqual([]);
  });

  it("keeps at most 20 matching cases in the list's order, matched over reference, title, summary and constituent", async () => {
    const cases = [
      rawCase({
        id: "a",
        reference: "2025-0001",
        title: "Pothole",
        summary: "Near the Okafor house",
      }),
      rawCase({
        id: "b",
        reference: "2025-0002",
        title: "Passport",
        constituentLastName: "Okafor",
      }),
      rawCase({ id: "c", reference: "2025-0003", title: "Benefits" }),
      ...Array.from({ length: 30 }, (_, i) =>
        rawCase({ id: `x${i}`, reference: `2024-${i}`, title: `Okafor file ${i}` }),
      ),
    ];
    api.setHandler((req) => (req.path === "/api/crm/cases" ? json(200, cases) : json(404, {})));
    const hits = await findCases("org-1", "okafor");
    expect(hits).toHaveLength(20);
    expect(hits.slice(0, 3)).toEqual([
      { id: "a", reference: "2025-0001", title: "Pothole" },
      { id: "b", reference: "2025-0002", title: "Passport" },
      { id: "x0", reference: "2024-0", title: "Okafor file 0" },
    ]);
    expect(await findCases("org-1", "2025-0003")).toEqual([
      { id: "c", reference: "2025-0003", title: "Benefits" },
    ]);
    expect(api.requests[0].query.get("status")).toBe("all");
  });

  const failures: [string, FakeAnswer | "offline", string][] = [
    ["no answer", "offline", "offline"],
    ["401", json(401, {}), "unauthorized"],
    ["403", json(403, {}), "unauthorized"],
    ["404", json(404, {}), "failed"],
    ["409", json(409, {}), "failed"],
    ["500", json(500, {}), "failed"],
    ["a body that is not JSON", { status: 200, text: "<html>" }, "failed"],
  ];

  it.each(failures)(
    "a constituent search answered with %s fails the pair as %j",
    async (_name, answer, reason) => {
      api.setHandler((req) => (req.path === "/api/crm/constituents" ? answer : json(200, [])));
      const error = await searchPalette("org-1", "okafor").catch((e: unknown) => e);
      expect(error).toBeInstanceOf(PaletteRequestError);
      expect(error).toMatchObject({ name: "PaletteRequestError", reason, message: reason });
    },
  );

  it.each(failures)(
    "a case search answered with %s fails the pair as %j",
    async (_name, answer, reason) => {
      api.setHandler((req) => (req.path === "/api/crm/cases" ? answer : json(200, [])));
      const error = await searchPalette("org-1", "okafor").catch((e: unknown) => e);
      expect(error).toBeInstanceOf(PaletteRequestError);
      expect(error).toMatchObject({ name: "PaletteRequestError", reason, message: reason });
    },
  );
});
