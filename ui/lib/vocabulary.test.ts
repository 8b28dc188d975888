import { describe, expect, it } from "vitest";
import {
  caseStatusLabel,
  caseStatusTone,
  constituentDisplayName,
  formatDate,
  formatRelativeTime,
  isOfficeAdmin,
  normalizeCaseStatus,
  priorityTone,
} from "./vocabulary";

describe("normalizeCaseStatus", () => {
  it.each([
    ["hold", "hold"],
    ["closed", "closed"],
    ["resolved", "closed"],
    ["archived", "closed"],
    ["in_progress", "call"],
    ["waiting_on_constituent", "waiting_on_client"],
    ["waiting_on_external", "waiting_on_department"],
    ["blocked", "hold"],
    ["open", "need_more_info"],
    ["", "need_more_info"],
    ["toString", "need_more_info"],
    ["CLOSED", "need_more_info"],
    [null, "need_more_info"],
    [42, "need_more_info"],
  ])("%j reads as %s", (value, expected) => {
    expect(normalizeCaseStatus(value)).toBe(expected);
  });

  it("labels and tones follow the normalised value", () => {
    expect([caseStatusLabel("complete"), caseStatusTone("complete")]).toEqual([
      "Closed",
      "emerald",
    ]);
    expect([caseStatusLabel("whatever"), caseStatusTone("whatever")]).toEqual([
      "Need more info",
      "slate",
    ]);
  });
});

describe("priorityTone", () => {
  it.each([
    ["urgent", "rose"],
    ["high", "orange"],
    ["normal", "slate"],
    [undefined, "slate"],
  ])("%s -> %s", (value, tone) => expect(priorityTone(value)).toBe(tone));
});

describe("isOfficeAdmin", () => {
  it.each([
    ["admin", true],
    ["platform_admin", true],
    ["owner", false],
    ["member", false],
    [undefined, false],
  ])("%s -> %s", (role, expected) => expect(isOfficeAdmin(role)).toBe(expected));
});

describe("formatRelativeTime", () => {
  const now = Date.parse("2025-06-01T12:00:00Z");
  const ago = (ms: number) => new Date(now - ms).toISOString();
  const s = 1000;
  const m = 60 * s;
  const h = 60 * m;
  const d = 24 * h;
  it.each([
    ["30 seconds", ago(30 * s), "now"],
    ["one minute in the future", ago(-m), "now"],
    ["90 seconds", ago(90 * s), "2m"],
    ["59 minutes 40 seconds", ago(59 * m + 40 * s), "1h"],
    ["5 hours", ago(5 * h), "5h"],
    ["23 hours 40 minutes", ago(23 * h + 40 * m), "1d"],
    ["13.6 days", ago(13.6 * d), "2w"],
    ["55 days", ago(55 * d), "2mo"],
    ["400 days", ago(400 * d), "13mo"],
    ["600 days", ago(600 * d), "2y"],
    ["an unreadable value", "not a date", ""],
    ["an empty value", "", ""],
  ])("%s old reads %j", (_name, value, expected) => {
    expect(formatRelativeTime(value, now)).toBe(expected);
  });
});

describe("formatDate", () => {
  it.each([[""], [null], ["garbage"], [undefined]])("%j reads as a dash", (value) => {
    expect(formatDate(value)).toBe("—");
  });

  it("writes a parsable date in the medium style of the locale", () => {
    const expected = new Intl.DateTimeFormat(undefined, { dateStyle: "medium" }).format(
      new Date("2025-03-14T12:00:00"),
    );
    expect(formatDate("2025-03-14T12:00:00")).toBe(expected);
    expect(formatDate("2025-03-14T12:00:00")).toMatch(/2025/);
  });
});

describe("constituentDisplayName", () => {
  it.each([
    [
      "preferred name wins",
      { preferredName: " Bea ", firstName: "Beatrice", lastName: "Ng" },
      "Bea",
    ],
    ["constituent preferred name next", { constituentPreferredName: "Bo", firstName: "B" }, "Bo"],
    [
      "spaces-only preferred name is passed over",
      { preferredName: "   ", firstName: "Ann", lastName: "Lee" },
      "Ann Lee",
    ],
    ["only a last name", { lastName: "Lee" }, "Lee"],
    [
      "constituent fields when plain ones are absent",
      { constituentFirstName: "Raj", constituentLastName: "Patel" },
      "Raj Patel",
    ],
    [
      "plain first name beside a constituent last name",
      { firstName: "Ann", constituentLastName: "Lee" },
      "Ann Lee",
    ],
    ["all empty", { preferredName: "", firstName: "", lastName: "" }, "Unnamed constituent"],
    ["nothing at all", {}, "Unnamed constituent"],
  ])("%s", (_name, record, expected) => {
    expect(constituentDisplayName(record)).toBe(expected);
  });
});
