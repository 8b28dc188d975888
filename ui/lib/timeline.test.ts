import { describe, expect, it } from "vitest";
import {
  caseTimelineEntries,
  dayHeading,
  groupTimelineByDay,
  timelineSentence,
  visibleFilters,
  type TimelineEntry,
} from "./timeline";

/** An ISO timestamp of a local wall-clock time, so the tests hold in any time zone. */
function local(year: number, month: number, day: number, hour = 12, minute = 0): string {
  return new Date(year, month - 1, day, hour, minute).toISOString();
}

function entry(id: string, at: string, kind: TimelineEntry["kind"] = "note"): TimelineEntry {
  return { kind, id, at, author: "Dana" };
}

describe("timelineSentence", () => {
  it.each<[string, TimelineEntry, string]>([
    [
      "a call with someone",
      { kind: "call", id: "1", at: "", author: "Dana", counterpart: "Passport office" },
      "Dana logged a call with Passport office",
    ],
    [
      "a call",
      { kind: "call", id: "1", at: "", author: "Dana", counterpart: null },
      "Dana logged a call",
    ],
    [
      "a reply to someone",
      { kind: "email", id: "1", at: "", author: "Dana", counterpart: "Sam Lee" },
      "Dana logged an email to Sam Lee",
    ],
    ["a reply", { kind: "email", id: "1", at: "", author: "Dana" }, "Dana logged an email"],
    ["a note", { kind: "note", id: "1", at: "", author: "Dana" }, "Dana added an internal note"],
    [
      "a status change",
      { kind: "status", id: "1", at: "", author: "Dana", from: "call", to: "waiting_on_client" },
      "Dana moved this to Waiting on client",
    ],
    [
      "an older status word",
      { kind: "status", id: "1", at: "", author: "Dana", to: "resolved" },
      "Dana moved this to Closed",
    ],
    [
      "a status change without a target",
      { kind: "status", id: "1", at: "", author: "Dana", to: null },
      "Dana moved this to a new status",
    ],
    [
      "a file with an uploader",
      { kind: "document", id: "1", at: "", author: "Dana", filename: "a.pdf" },
      "Dana attached a file",
    ],
    [
      "a file without one",
      { kind: "document", id: "1", at: "", author: null, filename: "a.pdf" },
      "Someone attached a file",
    ],
    [
      "a case opened and assigned",
      { kind: "opened", id: "1", at: "", author: "Dana" },
      "Case opened · assigned to Dana",
    ],
    ["a case opened", { kind: "opened", id: "1", at: "" }, "Case opened"],
  ])("%s", (_name, value, sentence) => {
    expect(timelineSentence(value)).toBe(sentence);
  });
});

describe("caseTimelineEntries", () => {
  const detail = {
    notes: [
      { id: "n1", body: "Called back", createdAt: "2025-03-14T16:00:00Z" },
      { body: "no id" },
    ],
    interactions: [
      {
        id: "i1",
        type: "phone_call",
        body: "Left a message",
        staffName: "Dana",
        externalContactName: "Passport office",
        occurredAt: "2025-03-14T16:10:00Z",
      },
      { id: "i2", type: "email", staffName: " ", occurredAt: "2025-03-14T16:20:00Z" },
      { id: "i3", type: "fax", staffName: "Dana", occurredAt: "2025-03-14T16:30:00Z" },
    ],
    statusEvents: [
      {
        id: "s1",
        createdAt: "2025-03-14T16:11:00Z",
        actorName: "Dana",
        fromStatus: "need_more_info",
        toStatus: "call",
      },
    ],
    documents: [
      { id: "d1", filename: "form.pdf", uploadedByName: "Dana", createdAt: "2025-03-14T16:20:00Z" },
      { id: "d2", filename: "undated.pdf" },
    ],
  };

  it("reads every source into its kind, with the defaults for missing names", () => {
    const entries = caseTimelineEntries(detail);
    expect(entries.map((e) => [e.kind, e.id, e.author ?? null])).toEqual([
      ["note", "note-n1", "Staff"],
      ["call", "interaction-i1", "Dana"],
      ["email", "interaction-i2", "Staff"],
      ["email", "interaction-i3", "Dana"],
      ["status", "status-s1", "Dana"],
      ["document", "document-d1", "Dana"],
    ]);
    expect(entries[1]).toMatchObject({ counterpart: "Passport office", body: "Left a message" });
    expect(entries[2]).toMatchObject({ counterpart: null, body: "" });
    expect(entries[5]).toMatchObject({ at: "2025-03-14T16:20:00Z", filename: "form.pdf" });
  });

  it("adds the composer's pending entries as notes, calls or e-mails, marked pending", () => {
    const entries = caseTimelineEntries({}, [
      { id: "optimistic-1", at: "2025-03-14T17:00:00Z", body: "Draft", author: "You" },
      {
        id: "optimistic-2",
        at: "2025-03-14T17:01:00Z",
        body: "Hello",
        author: "You",
        type: "email",
        counterpart: "Sam",
      },
      {
        id: "optimistic-3",
        at: "2025-03-14T17:02:00Z",
        body: "Rang",
        author: "You",
        type: "phone_call",
      },
    ]);
    expect(entries.map((e) => [e.kind, e.pending, timelineSentence(e)])).toEqual([
      ["note", true, "You added an internal note"],
      ["email", true, "You logged an email to Sam"],
      ["call", true, "You logged a call"],
    ]);
  });

  it("treats members that are not lists as empty", () => {
    expect(caseTimelineEntries({ notes: "x", interactions: null, documents: {} })).toEqual([]);
  });
});

describe("groupTimelineByDay", () => {
  const now = new Date(2026, 5, 10, 9, 0);

  it("splits entries at local midnight, not at 24 hours", () => {
    const days = groupTimelineByDay(
      [
        entry("after-midnight", local(2026, 6, 10, 0, 10)),
        entry("before-midnight", local(2026, 6, 9, 23, 50)),
        entry("yesterday-morning", local(2026, 6, 9, 8, 0)),
      ],
      now,
    );
    expect(days.map((d) => [d.heading, d.entries.map((e) => e.id)])).toEqual([
      ["Yesterday", ["yesterday-morning", "before-midnight"]],
      ["Today", ["after-midnight"]],
    ]);
  });

  it("sorts oldest first and puts unreadable times last under Undated", () => {
    const days = groupTimelineByDay(
      [
        entry("late", local(2026, 6, 1, 15)),
        entry("bad", "not a date"),
        entry("early", local(2026, 6, 1, 8)),
        entry("blank", ""),
      ],
      now,
    );
    expect(days.map((d) => d.entries.map((e) => e.id))).toEqual([
      ["early", "late"],
      ["bad", "blank"],
    ]);
    expect(days[1].heading).toBe("Undated");
  });

  it.each([
    ["the same day", new Date(2026, 5, 10, 23, 59), "Today"],
    ["the previous calendar day", new Date(2026, 5, 9, 0, 0), "Yesterday"],
    ["an earlier day of the previous month", new Date(2026, 4, 31, 0, 1), "Sun 31 May"],
  ])("heads %s", (_name, date, heading) => {
    expect(dayHeading(date, now, "en-GB")).toBe(heading);
  });

  it("names other days with the weekday, and the year only when it is not this year", () => {
    expect(dayHeading(new Date(2026, 2, 3), now, "en-US")).toBe("Tue, Mar 3");
    expect(dayHeading(new Date(2025, 11, 31), now, "en-US")).toBe("Wed, Dec 31, 2025");
    // Yesterday across a year boundary.
    expect(dayHeading(new Date(2025, 11, 31, 22), new Date(2026, 0, 1, 1), "en-US")).toBe(
      "Yesterday",
    );
  });
});

describe("visibleFilters", () => {
  it("offers All and only the kinds present, in their order, with counts", () => {
    const entries = [entry("1", "", "note"), entry("2", "", "call"), entry("3", "", "note")];
    expect(visibleFilters(entries).map(({ filter, count }) => [filter.label, count])).toEqual([
      ["All", 3],
      ["Calls", 1],
      ["Notes", 2],
    ]);
  });
});
