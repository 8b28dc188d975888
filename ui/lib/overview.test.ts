import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeOutcome, type FakeShell } from "../test/fakeShell";
import {
  DashboardRequestError,
  ageColor,
  csvField,
  dashboardClient,
  dashboardCsv,
  deltaText,
  initials,
  keywordColor,
  keywordNotice,
  numberText,
  rangeLabel,
  readChannelSeries,
  readKeywordTrends,
  readOpenByAge,
  readOpenByIssue,
  readOpenByStaffer,
  type DashboardSnapshot,
} from "./overview";

const counts = { email: 4, phone: 2, walk_in: 1, mail: 0, other: 3 };
const term = { term: "passport", count: 6, delta: 2, series: [0, 1, 2] };
const staffRow = { name: "Imogen Tasker", open: 4 };

describe("shape checks", () => {
  it.each([
    ["a bare list of buckets with counts objects", [{ label: "Mar 3", counts }], true],
    [
      "buckets under `buckets` with counts on the bucket",
      { buckets: [{ name: "Mar 3", ...counts }] },
      true,
    ],
    [
      "walkIn for walk_in",
      [{ label: "Mar 3", counts: { ...counts, walk_in: undefined, walkIn: 5 } }],
      true,
    ],
    ["a bucket missing mail", [{ label: "Mar 3", counts: { ...counts, mail: undefined } }], false],
    ["a negative count", [{ label: "Mar 3", counts: { ...counts, phone: -1 } }], false],
    ["a count given as text", [{ label: "Mar 3", counts: { ...counts, phone: "2" } }], false],
    ["a blank label", [{ label: "  ", counts }], false],
    ["counts that are not an object", [{ label: "Mar 3", counts: [1, 2] }], false],
    ["one bad bucket among good ones", [{ label: "a", counts }, { label: "b" }], false],
    ["no list at all", { insight: "x" }, false],
    ["a null body (204 or unreadable)", null, false],
  ])("channels: %s", (_, body, valid) => {
    expect(readChannelSeries(body) !== null).toBe(valid);
  });

  it("channels read the insight and take walkIn's value", () => {
    expect(
      readChannelSeries({
        buckets: [{ label: " Mar 3 ", ...counts, walk_in: null, walkIn: 7 }],
        insight: " Up. ",
      }),
    ).toEqual({ insight: "Up.", buckets: [{ label: "Mar 3", counts: { ...counts, walk_in: 7 } }] });
  });

  it.each([
    ["a bare list", [term], true],
    [
      "terms under `keywords` with other key names",
      { keywords: [{ keyword: "x", points: [1], change: -3 }] },
      true,
    ],
    ["a term without delta or change", [{ term: "x", series: [1] }], false],
    ["a delta given as text", [{ ...term, delta: "2" }], false],
    ["an empty series", [{ ...term, series: [] }], false],
    ["a series with a negative point", [{ ...term, series: [1, -1] }], false],
    // The first present key is taken and must be valid: a later one is not tried.
    [
      "series present but not a list, points valid",
      [{ ...term, series: "1,2", points: [1, 2] }],
      false,
    ],
    ["a count that is not a count", [{ ...term, count: -1 }], false],
  ])("keywords: %s", (_, body, valid) => {
    expect(readKeywordTrends(body) !== null).toBe(valid);
  });

  it("keywords fall back to the last point, a positional id and the default comparison", () => {
    expect(readKeywordTrends({ terms: [{ name: "mould", values: [2, 5], delta: 0 }] })).toEqual({
      terms: [
        {
          id: "keyword-0",
          term: "mould",
          count: 5,
          delta: 0,
          comparison: "vs 4 wk",
          series: [2, 5],
        },
      ],
    });
    expect(
      readKeywordTrends([{ ...term, id: "kw-1", deltaLabel: "vs prev 8 wk" }])?.terms[0],
    ).toMatchObject({
      id: "kw-1",
      count: 6,
      comparison: "vs prev 8 wk",
    });
  });

  it.each([
    ["stated openTotal", { buckets: [{ label: "a", count: 2 }], openTotal: 9 }, 9],
    ["open_total under `ages`", { ages: [{ name: "a", total: 2 }], open_total: 4 }, 4],
    [
      "the bucket sum when the stated total is not a count",
      {
        buckets: [
          { label: "a", open: 2 },
          { label: "b", count: 3 },
        ],
        open: "x",
      },
      5,
    ],
    ["the bucket sum for a bare list", [{ label: "a", count: 1 }], 1],
  ])("open by age: %s", (_, body, total) => {
    expect(readOpenByAge(body)?.openTotal).toBe(total);
  });

  it("open by age takes the label as id and refuses a bucket without a count", () => {
    expect(readOpenByAge([{ label: "Under 7 days", count: 1 }])?.buckets[0].id).toBe(
      "Under 7 days",
    );
    expect(readOpenByAge([{ label: "Under 7 days" }])).toBeNull();
  });

  it.each([
    [[{ issue: "Housing", open: 3 }], [{ label: "Housing", count: 3 }]],
    [{ buckets: [{ name: "Benefits", total: 0 }] }, [{ label: "Benefits", count: 0 }]],
    [{ issues: [{ label: "Housing" }] }, null],
    [{ issues: [{ count: 1 }] }, null],
  ])("open by issue %#", (body, issues) => {
    expect(readOpenByIssue(body)?.issues ?? null).toEqual(issues);
  });

  it.each([
    ["no older-than-30 or median key", [staffRow], { olderThan30: null, medianAgeDays: null }],
    [
      "the later keys",
      { staffers: [{ staffer: "A B", count: 1, over30: 2, medianDays: 3.5 }] },
      { olderThan30: 2, medianAgeDays: 3.5, id: "A B" },
    ],
    [
      "null read as absent",
      { staff: [{ ...staffRow, olderThan30: null, older_than_30: 6 }] },
      { olderThan30: 6 },
    ],
    ["olderThan30 as text", [{ ...staffRow, olderThan30: "6" }], null],
    ["a median that is negative", [{ ...staffRow, medianAgeDays: -1 }], null],
    ["no open count", [{ name: "A" }], null],
  ])("open by staffer: %s", (_, body, expected) => {
    const read = readOpenByStaffer(body);
    if (expected === null) expect(read).toBeNull();
    else expect(read?.staff[0]).toMatchObject(expected);
  });
});

describe("dashboard client", () => {
  let shell: FakeShell | null = null;
  afterEach(() => shell?.uninstall());

  it("sends each read with its parameters in order", async () => {
    shell = installFakeShell({
      "GET /api/crm/dashboard/channels": () => ({ json: { buckets: [] } }),
      "GET /api/crm/dashboard/keywords": () => ({ json: [] }),
      "GET /api/crm/dashboard/open-by-age": () => ({ json: [] }),
      "GET /api/crm/dashboard/open-by-issue": () => ({ json: [] }),
      "GET /api/crm/dashboard/open-by-staffer": () => ({ json: [] }),
    });
    await dashboardClient.loadChannels("o 1", "day", "7d");
    await dashboardClient.loadKeywords("o 1", "6m");
    await dashboardClient.loadOpenByAge("o 1");
    await dashboardClient.loadOpenByIssue("o 1");
    await dashboardClient.loadOpenByStaffer("o 1");
    expect(shell.requests.map((r) => r.path)).toEqual([
      "/api/crm/dashboard/channels?organizationId=o+1&bucket=day&range=7d",
      "/api/crm/dashboard/keywords?organizationId=o+1&range=6m",
      "/api/crm/dashboard/open-by-age?organizationId=o+1",
      "/api/crm/dashboard/open-by-issue?organizationId=o+1",
      "/api/crm/dashboard/open-by-staffer?organizationId=o+1",
    ]);
  });

  it.each<[string, FakeOutcome, string]>([
    ["no answer", "offline", "offline"],
    ["401", { status: 401 }, "unauthorized"],
    ["403", { status: 403 }, "unauthorized"],
    ["404", { status: 404 }, "missing"],
    ["409 on a read", { status: 409 }, "failed"],
    ["500", { status: 500 }, "failed"],
    ["204", { status: 204 }, "failed"],
    ["a body that is not JSON", { text: "<html>" }, "failed"],
    ["one malformed element", { json: [{ label: "a" }] }, "failed"],
  ])("a read answered with %s fails as %s", async (_, outcome, reason) => {
    shell = installFakeShell({ "GET /api/crm/dashboard/open-by-issue": () => outcome });
    const error = await dashboardClient.loadOpenByIssue("o1").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(DashboardRequestError);
    expect(error).toMatchObject({ name: "DashboardRequestError", reason, message: reason });
  });

  it.each<[FakeOutcome, string | null]>([
    [{ status: 201, json: { id: "k" } }, null],
    [{ status: 204 }, null],
    [{ status: 409 }, "conflict"],
    [{ status: 404 }, "missing"],
    [{ status: 403 }, "unauthorized"],
    [{ status: 400 }, "failed"],
    ["offline", "offline"],
  ])("adding a keyword answered %j ends in %s", async (outcome, reason) => {
    shell = installFakeShell({ "POST /api/crm/dashboard/keywords": () => outcome });
    const result = await dashboardClient.addKeyword("o1", "  passport ").then(
      () => null,
      (e: DashboardRequestError) => e.reason,
    );
    expect(result).toBe(reason);
    expect(shell.requests[0].path).toBe("/api/crm/dashboard/keywords?organizationId=o1");
    expect(shell.requests[0].json()).toEqual({ term: "passport" });
    expect(shell.requests[0].headers["content-type"]).toBe("application/json");
  });

  it("refuses a blank keyword without sending it", async () => {
    shell = installFakeShell({});
    await expect(dashboardClient.addKeyword("o1", "   ")).rejects.toMatchObject({
      reason: "failed",
    });
    expect(shell.requests).toHaveLength(0);
  });

  it.each([
    ["missing", "Saving a keyword needs the dashboard API."],
    ["conflict", "That term is already tracked."],
    ["offline", "You're offline."],
    ["unauthorized", "Sign in again to save a keyword."],
    ["failed", "Couldn't save that keyword."],
  ] as const)("a %s save reads %j", (reason, text) => {
    expect(keywordNotice(new DashboardRequestError(reason))).toBe(text);
  });
});

describe("texts and colours", () => {
  it.each([
    [3, "3"],
    [3.25, "3.3"],
    [3.04, "3"],
    [-3.25, "-3.2"],
    [0.05, "0.1"],
    [-0.04, "0"],
  ])("numberText(%s) is %j", (value, text) => {
    expect(numberText(value)).toBe(text);
  });

  it.each([
    [-3, "vs 4 wk", "▼ 3 vs 4 wk"],
    [2, "vs prev 8 wk", "▲ 2 vs prev 8 wk"],
    [0, "vs 4 wk", "0 vs 4 wk"],
    [1.26, "vs 4 wk", "▲ 1.3 vs 4 wk"],
  ])("deltaText(%s, %j) is %j", (delta, comparison, text) => {
    expect(deltaText(delta, comparison)).toBe(text);
  });

  it.each([
    ["Imogen Tasker", "IT"],
    ["  mireille  de la gagnon ", "MD"],
    ["Cher", "C"],
    ["   ", "?"],
  ])("initials of %j are %j", (name, text) => {
    expect(initials(name)).toBe(text);
  });

  it("colours repeat by position and known age ids keep their colour", () => {
    expect(keywordColor(6)).toBe(keywordColor(0));
    expect(keywordColor(1)).not.toBe(keywordColor(0));
    expect(ageColor("lt_7", 3)).toBe(ageColor("under_7", 0));
    expect(ageColor("gt_90", 0)).toBe(ageColor("over_90", 3));
    expect(ageColor("custom", 4)).toBe(ageColor("under_7", 0));
    expect(ageColor("custom", 2)).toBe(ageColor("d31_90", 0));
  });

  it("an unknown range reads as the default", () => {
    expect(rangeLabel("7d")).toBe("Last 7 days");
    expect(rangeLabel("1y")).toBe("Last 8 weeks");
  });
});

describe("CSV export", () => {
  it.each([
    ["plain", "plain"],
    ["=SUM(A1)", `"'=SUM(A1)"`],
    ["+1", `"'+1"`],
    ["-3 vs 4 wk", `"'-3 vs 4 wk"`],
    ["@cmd", `"'@cmd"`],
    ["\tx", `"'\tx"`],
    ["\rx", `"'\rx"`],
    ['say "hi"', `"say ""hi"""`],
    ["a,b", `"a,b"`],
    ["a\nb", `"a\nb"`],
    // A carriage return inside a field would split the row in many readers.
    ["a\rb", `"a\rb"`],
    ["a=b", "a=b"],
  ])("csvField(%j) is %j", (text, field) => {
    expect(csvField(text)).toBe(field);
  });

  const empty: DashboardSnapshot = {
    channels: null,
    keywords: null,
    age: null,
    issues: null,
    staff: null,
  };

  it("writes every ready card's rows in order, without a final line break", () => {
    const csv = dashboardCsv({
      channels: { insight: null, buckets: [{ label: "Mar 3", counts }] },
      keywords: {
        terms: [
          { id: "k", term: "passport", count: 6, delta: -3, comparison: "vs 4 wk", series: [6] },
        ],
      },
      age: { openTotal: 12, buckets: [{ id: "under_7", label: "Under 7 days", count: 5 }] },
      issues: { issues: [{ label: "=Housing", count: 3 }] },
      staff: {
        staff: [
          { id: "a", name: "Imogen Tasker", open: 4, olderThan30: null, medianAgeDays: 12.25 },
        ],
      },
    });
    expect(csv).toBe(
      [
        "section,label,value,detail",
        "channels,Mar 3,4,Email",
        "channels,Mar 3,2,Phone",
        "channels,Mar 3,1,Walk-in",
        "channels,Mar 3,0,Mail",
        "channels,Mar 3,3,Other",
        `keywords,passport,6,"'-3 vs 4 wk"`,
        "age,Under 7 days,5,12 open",
        `issue,"'=Housing",3,`,
        "staffer,Imogen Tasker,4,older than 30 days ; median days 12.3",
      ].join("\n"),
    );
  });

  it("has nothing to export when no card is ready, and only the staffer rows when only it is", () => {
    expect(dashboardCsv(empty)).toBeNull();
    expect(dashboardCsv({ ...empty, issues: { issues: [] } })).toBeNull();
    expect(
      dashboardCsv({
        ...empty,
        staff: {
          staff: [{ id: "u", name: "Unassigned", open: 2, olderThan30: 1, medianAgeDays: 40 }],
        },
      }),
    ).toBe("section,label,value,detail\nstaffer,Unassigned,2,older than 30 days 1; median days 40");
  });

  it("writes a positive delta with its sign", () => {
    const csv = dashboardCsv({
      ...empty,
      keywords: {
        terms: [
          { id: "k", term: "mould", count: 2, delta: 2, comparison: "vs prev 8 wk", series: [2] },
        ],
      },
    });
    expect(csv?.split("\n")[1]).toBe(`keywords,mould,2,"'+2 vs prev 8 wk"`);
  });
});
