import { describe, expect, it } from "vitest";
import { fallbackCaseReference, parseCaseSummary, parseSimilarCasesAnswer, type CaseSummary } from "./inboxRecords";
import { buildSearchSnippet, readHighlightRanges, splitHighlights } from "./inboxSearch";
import {
  caseUrl,
  computeViewCounts,
  filterCasesForView,
  inboxViewLabel,
  isContactMethodView,
  isInboxView,
  parseQueue,
  queueUrl,
  readServerViewCounts,
  sortNewestFirst,
  viewForQueue,
} from "./inboxViews";

const user = { id: "u-1", name: "Dana Roy" };

function summary(fields: Partial<CaseSummary> & { id: string }): CaseSummary {
  return {
    reference: fallbackCaseReference(fields.id),
    title: `Case ${fields.id}`,
    summary: null,
    status: "need_more_info",
    priority: "normal",
    contactMethod: null,
    category: null,
    openedAt: "2025-03-01T10:00:00Z",
    assignedToUserId: null,
    assignedToName: null,
    constituentName: "Sam Lee",
    ...fields,
  };
}

describe("case references", () => {
  it.each([
    ["3f9a-77c2-d41e", "P-C2D41E"],
    ["ab-12_cd!ef", "P-12CDEF"],
    ["a-b", "P-AB"],
    ["---", "P-"],
  ])("an id %s without a reference shows %s", (id, reference) => {
    expect(fallbackCaseReference(id)).toBe(reference);
    expect(parseCaseSummary({ id, title: "T" })?.reference).toBe(reference);
  });

  it("keeps the server's reference when it sends one", () => {
    expect(parseCaseSummary({ id: "x1", title: "T", reference: "  R-9 " })?.reference).toBe("R-9");
  });
});

describe("parseCaseSummary", () => {
  const now = () => new Date("2025-06-01T12:00:00Z");

  it.each([
    ["no id", { title: "T" }],
    ["blank id", { id: "  ", title: "T" }],
    ["no title", { id: "c1" }],
    ["numeric title", { id: "c1", title: 5 }],
    ["not an object", "c1"],
  ])("drops an entry with %s", (_label, raw) => {
    expect(parseCaseSummary(raw, now)).toBeNull();
  });

  it("reads every field with its fallbacks", () => {
    expect(
      parseCaseSummary(
        {
          id: " c1 ",
          title: " Passport ",
          description: "Travel next week",
          contactMethod: "fax",
          createdAt: "2025-01-01T00:00:00Z",
          assignedToName: "   ",
          preferredName: "Sammy",
        },
        now,
      ),
    ).toEqual({
      id: "c1",
      reference: "P-C1",
      title: "Passport",
      summary: "Travel next week",
      status: "need_more_info",
      priority: "normal",
      contactMethod: null,
      category: null,
      openedAt: "2025-01-01T00:00:00Z",
      assignedToUserId: null,
      assignedToName: null,
      constituentName: "Sammy",
    });
  });

  it.each([
    [{ constituentFirstName: "Sam", constituentLastName: "Lee", firstName: "X" }, "Sam Lee"],
    [{ lastName: "Lee" }, "Lee"],
    [{ constituentPreferredName: " ", preferredName: "Sammy" }, "Sammy"],
    [{}, "Unnamed constituent"],
  ])("names the constituent from %j as %s", (fields, name) => {
    expect(parseCaseSummary({ id: "c1", title: "T", ...fields })?.constituentName).toBe(name);
  });

  it("treats a case without openedAt or createdAt as opened now", () => {
    expect(parseCaseSummary({ id: "c1", title: "T" }, now)?.openedAt).toBe("2025-06-01T12:00:00.000Z");
  });
});

describe("similar cases", () => {
  it("reads entries with defaults and drops incomplete ones", () => {
    expect(
      parseSimilarCasesAnswer({
        similarCases: [
          { caseId: "a", title: "Passport", similarity: "high" },
          { caseId: "b" },
          { caseId: "c", title: "Benefit", status: "review", similarity: 0.5, resolvedAt: "2025-01-01", externalContactName: " IRCC " },
        ],
        suggestion: "  Call the passport office.  ",
      }),
    ).toEqual({
      similarCases: [
        { caseId: "a", title: "Passport", status: "closed", similarity: 0, resolvedAt: null, externalContactName: null },
        { caseId: "c", title: "Benefit", status: "review", similarity: 0.5, resolvedAt: "2025-01-01", externalContactName: "IRCC" },
      ],
      suggestion: "Call the passport office.",
    });
  });

  it.each([[{ similarCases: "none" }], [null], [{ suggestion: " " }]])("reads %j as an empty answer", (body) => {
    expect(parseSimilarCasesAnswer(body)).toEqual({ similarCases: [] });
  });
});

describe("inbox views and queues", () => {
  it.each([
    ["my_queue", true, false, "My queue"],
    ["all_open", true, false, "All open"],
    ["walk_in", true, true, "Walk-in"],
    ["fax", false, true, "Queue"],
  ])("%s: view %s, method view %s, label %s", (id, view, method, label) => {
    expect(isInboxView(id)).toBe(view);
    expect(isContactMethodView(id)).toBe(method);
    expect(inboxViewLabel(id)).toBe(label);
  });

  it.each([
    ["mine", "mine"],
    ["unassigned", "unassigned"],
    ["open", "open"],
    ["closed", "all"],
    [null, "all"],
  ] as const)("parseQueue(%s) is %s", (value, queue) => {
    expect(parseQueue(value)).toBe(queue);
  });

  it.each([
    ["mine", null, "my_queue"],
    ["unassigned", null, "unassigned"],
    ["all", null, "all_open"],
    ["unassigned", "email", "email"],
  ] as const)("viewForQueue(%s, %s) is %s", (queue, method, view) => {
    expect(viewForQueue(queue, method)).toBe(view);
  });

  it.each([
    ["all", "/dashboard/cases"],
    ["my_queue", "/dashboard/cases?queue=mine"],
    ["unassigned", "/dashboard/cases?queue=unassigned"],
    ["all_open", "/dashboard/cases?queue=open"],
    ["walk_in", "/dashboard/cases?queue=open&contactMethod=walk_in"],
  ] as const)("queueUrl(%s) is %s", (view, url) => {
    expect(queueUrl(view)).toBe(url);
  });

  it("percent-encodes case ids in case addresses", () => {
    expect(caseUrl("a/b c")).toBe("/dashboard/cases/a%2Fb%20c");
  });
});

describe("view filters and counts", () => {
  const cases = [
    summary({ id: "mine-by-id", assignedToUserId: "u-1", contactMethod: "email", openedAt: "2025-01-01T00:00:00Z" }),
    summary({ id: "mine-by-name", assignedToUserId: "u-2", assignedToName: "  dana ROY ", openedAt: "2025-03-01T00:00:00Z" }),
    summary({ id: "blank-name", assignedToName: "   ", contactMethod: "phone", openedAt: "2025-02-01T00:00:00Z" }),
    summary({ id: "closed-mine", assignedToUserId: "u-1", status: "resolved", contactMethod: "email" }),
    summary({ id: "other-person", assignedToUserId: "u-3", assignedToName: "Kim", contactMethod: "mail", openedAt: "2024-12-01T00:00:00Z" }),
  ];

  it.each([
    ["my_queue", ["mine-by-name", "mine-by-id"]],
    ["unassigned", ["blank-name"]],
    ["all_open", ["mine-by-name", "blank-name", "mine-by-id", "other-person"]],
    ["email", ["closed-mine", "mine-by-id"]],
    ["walk_in", []],
  ] as const)("%s holds %j, newest first", (view, ids) => {
    expect(filterCasesForView(cases, view, user).map((item) => item.id)).toEqual(ids);
  });

  const at = (id: string, openedAt: string) => summary({ id, openedAt });
  it.each([
    ["already newest first", [at("a", "2025-03-02T00:00:00Z"), at("b", "2025-03-01T00:00:00Z")], ["a", "b"]],
    ["oldest first", [at("a", "2025-03-01T00:00:00Z"), at("b", "2025-03-02T00:00:00Z"), at("c", "2025-03-03T00:00:00Z")], ["c", "b", "a"]],
    ["equal times keep the server's order", [at("b", "2025-03-01T00:00:00Z"), at("a", "2025-03-01T00:00:00Z"), at("c", "2025-03-02T00:00:00Z")], ["c", "b", "a"]],
    ["unreadable times go last, in their order", [at("x", "soon"), at("a", "2025-03-01T00:00:00Z"), at("y", "later"), at("b", "2025-03-02T00:00:00Z")], ["b", "a", "x", "y"]],
  ])("sorts newest first when %s", (_name, cases, ids) => {
    const sorted = sortNewestFirst(cases);
    expect(sorted.map((item) => item.id)).toEqual(ids);
    expect(sorted).not.toBe(cases);
  });

  it("computes counts: queues without closed cases, methods with them", () => {
    expect(computeViewCounts(cases, user)).toEqual({
      my_queue: 2,
      unassigned: 1,
      all_open: 4,
      email: 2,
      phone: 1,
      walk_in: 0,
      mail: 1,
      other: 0,
    });
  });

  it("has unknown method counts when no case carries a method, and zeros with no cases", () => {
    const noMethods = computeViewCounts([summary({ id: "a" })], user);
    expect(noMethods.email).toBeNull();
    expect(noMethods.all_open).toBe(1);
    expect(computeViewCounts([], user)).toEqual({
      my_queue: 0, unassigned: 0, all_open: 0, email: 0, phone: 0, walk_in: 0, mail: 0, other: 0,
    });
  });

  const full = { my_queue: 1, unassigned: 2, all_open: 3, email: 4, phone: 5, walk_in: 6, mail: 7, other: 8 };
  it.each([
    ["complete", { counts: full }, full],
    ["one missing", { counts: { ...full, other: undefined } }, null],
    ["a non-finite value", { counts: { ...full, mail: Number.POSITIVE_INFINITY } }, null],
    ["a string count", { counts: { ...full, mail: "7" } }, null],
    ["no counts", {}, null],
  ])("a server answer that is %s reads as %j", (_label, body, expected) => {
    expect(readServerViewCounts(body)).toEqual(expected);
  });
});

describe("highlights", () => {
  it("looks only at the first 50 entries and keeps the valid ones", () => {
    const list: unknown[] = Array.from({ length: 50 }, () => ({ start: 0, end: -1 }));
    list.push({ start: 0, end: 2 });
    expect(readHighlightRanges(list)).toEqual([]);
    expect(
      readHighlightRanges([{ start: 1, end: 3 }, { start: 1.5, end: 3 }, { start: -1, end: 2 }, { start: 3, end: 3 }, null, "x"]),
    ).toEqual([{ start: 1, end: 3 }]);
    expect(readHighlightRanges({ start: 0, end: 1 })).toEqual([]);
  });

  it.each([
    ["touching ranges merge", "abcdefghij", [{ start: 2, end: 5 }, { start: 5, end: 8 }], [["ab", false], ["cdefgh", true], ["ij", false]]],
    ["gaps stay apart", "abcdefg", [{ start: 4, end: 6 }, { start: 0, end: 3 }], [["abc", true], ["d", false], ["ef", true], ["g", false]]],
    ["overlaps merge", "abcdefg", [{ start: 1, end: 4 }, { start: 2, end: 3 }], [["a", false], ["bcd", true], ["efg", false]]],
    ["past the end is ignored", "abc", [{ start: 3, end: 5 }], [["abc", false]]],
    ["end is capped", "abc", [{ start: 1, end: 9 }], [["a", false], ["bc", true]]],
    ["empty text", "", [{ start: 0, end: 1 }], [["", false]]],
  ])("splitHighlights: %s", (_label, text, ranges, expected) => {
    expect(splitHighlights(text, ranges).map((segment) => [segment.text, segment.matched])).toEqual(expected);
  });

  const long161 = "x".repeat(161);
  it.each([
    ["a short text is its own snippet", "a".repeat(160), [{ start: 5, end: 9 }], { text: "a".repeat(160), ranges: [{ start: 5, end: 9 }] }],
    ["a long text is cut 40 around the matches", long161, [{ start: 100, end: 105 }], { text: long161.slice(60, 145), ranges: [{ start: 40, end: 45 }] }],
    ["the window stops at the edges", "y".repeat(300), [{ start: 10, end: 12 }, { start: 280, end: 300 }], { text: "y".repeat(300), ranges: [{ start: 10, end: 12 }, { start: 280, end: 300 }] }],
    ["no range in the text", "abc", [{ start: 5, end: 7 }], null],
    ["an empty text", "", [{ start: 0, end: 1 }], null],
  ])("buildSearchSnippet: %s", (_label, text, ranges, expected) => {
    expect(buildSearchSnippet(text, ranges)).toEqual(expected);
  });
});
