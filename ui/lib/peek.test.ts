import { afterEach, describe, expect, it } from "vitest";
import type { CaseSummary } from "./inbox";
import {
  constituentLine,
  emptyPeekDraft,
  latestEntries,
  peekAge,
  PEEK_DRAFTS_KEY,
  planPeekSend,
  readPeekDraft,
  REPLY_UNAVAILABLE_ERROR,
  shownCase,
  withAssignee,
  writePeekDraft,
  type PeekDraft,
  type PeekMode,
} from "./peek";
import { clearSessionCaseData } from "./session";

const draft = (patch: Partial<PeekDraft>): PeekDraft => ({ ...emptyPeekDraft, ...patch });

describe("planPeekSend", () => {
  it.each<[string, PeekMode, Partial<PeekDraft>, boolean, ReturnType<typeof planPeekSend>]>([
    ["a blank note is ignored", "note", { body: "  \n " }, false, { kind: "ignore" }],
    [
      "nothing is sent while a save runs",
      "note",
      { body: "Called back" },
      true,
      { kind: "ignore" },
    ],
    ["the status menu sends nothing", "status", { body: "Called back" }, false, { kind: "ignore" }],
    [
      "a note with an unfilled field is ignored",
      "note",
      { body: "Hi {agency}" },
      false,
      { kind: "ignore" },
    ],
    [
      "a reply with an unfilled subject is ignored",
      "reply",
      { body: "Hi", subject: "Re {agency}" },
      false,
      { kind: "ignore" },
    ],
    [
      "a filled reply is refused, never sent",
      "reply",
      { body: "Dear Sam" },
      false,
      { kind: "refuse", error: REPLY_UNAVAILABLE_ERROR },
    ],
    [
      "a note is saved trimmed",
      "note",
      { body: "  Called back \n" },
      false,
      { kind: "note", text: "Called back" },
    ],
    [
      "braces in a call are plain text",
      "call",
      { body: "Left {x}", callWith: " Hydro desk " },
      false,
      { kind: "call", text: "Left {x}", contactName: "Hydro desk" },
    ],
    [
      "a blank Call with sends no contact",
      "call",
      { body: "Left a message", callWith: "   " },
      false,
      { kind: "call", text: "Left a message", contactName: null },
    ],
    [
      "an untouched Call with sends no contact",
      "call",
      { body: "Left a message" },
      false,
      { kind: "call", text: "Left a message", contactName: null },
    ],
  ])("%s", (_name, mode, patch, saving, expected) => {
    expect(planPeekSend(mode, draft(patch), saving)).toEqual(expected);
  });
});

describe("latestEntries and peekAge", () => {
  it("keeps the three newest notes and calls, newest first, as sentences", () => {
    const thread = {
      notes: [
        { id: "n1", body: "a", author: "Dana Roy", createdAt: "2025-03-01T10:00:00Z" },
        { id: "n2", body: "b", author: "Sam Okafor", createdAt: "2025-03-04T10:00:00Z" },
      ],
      calls: [
        {
          id: "c1",
          body: "c",
          author: "Dana Roy",
          occurredAt: "2025-03-03T10:00:00Z",
          contactName: "Passport desk",
        },
        {
          id: "c2",
          body: "d",
          author: "Lee Park",
          occurredAt: "2025-03-02T10:00:00Z",
          contactName: null,
        },
      ],
    };
    expect(latestEntries(thread)).toEqual([
      { id: "n2", sentence: "Sam Okafor added a note", at: "2025-03-04T10:00:00Z" },
      {
        id: "c1",
        sentence: "Dana Roy logged a call with Passport desk",
        at: "2025-03-03T10:00:00Z",
      },
      { id: "c2", sentence: "Lee Park logged a call", at: "2025-03-02T10:00:00Z" },
    ]);
  });

  const now = Date.parse("2025-03-10T12:00:00Z");
  it.each([
    [20, "just now"],
    [29, "just now"],
    [31, "1m ago"],
    [90, "2m ago"],
    [59 * 60, "59m ago"],
    [3 * 3600, "3h ago"],
    [23 * 3600, "23h ago"],
    [30 * 3600, "yesterday"],
    [36 * 3600, "2d ago"],
    [-120, "just now"],
  ])("%i seconds ago reads %s", (seconds, expected) => {
    expect(peekAge(new Date(now - seconds * 1000).toISOString(), now)).toBe(expected);
  });
});

describe("header and board copies", () => {
  it.each([
    ["Sam Lee", { city: "Ottawa", province: "ON" }, { name: "Sam Lee", place: "Ottawa, ON" }],
    ["Sam Lee", { city: null, province: "ON" }, { name: "Sam Lee", place: "ON" }],
    ["", null, { name: "Constituent", place: null }],
  ] as const)("the line of %j in %j", (name, place, expected) => {
    expect(constituentLine(name, place)).toEqual(expected);
  });

  const summary = (patch: Partial<CaseSummary>): CaseSummary => ({
    id: "a",
    reference: "P-1",
    title: "Passport",
    summary: null,
    status: "call",
    priority: "normal",
    contactMethod: null,
    category: null,
    openedAt: "2025-03-01T00:00:00Z",
    assignedToUserId: null,
    assignedToName: null,
    constituentName: "Sam Lee",
    ...patch,
  });

  it("shows the thread's case with the board's status, priority, method and category", () => {
    const fromThread = summary({
      title: "Passport renewal",
      status: "call",
      assignedToName: "Dana Roy",
    });
    const fromBoard = summary({
      status: "hold",
      priority: "urgent",
      contactMethod: "phone",
      category: "Travel",
    });
    expect(shownCase(fromThread, fromBoard)).toEqual({
      ...fromThread,
      status: "hold",
      priority: "urgent",
      contactMethod: "phone",
      category: "Travel",
    });
    expect(shownCase(null, fromBoard)).toBe(fromBoard);
    expect(shownCase(fromThread, null)).toBe(fromThread);
  });

  it("gives one case a new assignee and leaves the others alone", () => {
    const cases = [
      summary({ id: "a" }),
      summary({ id: "b", assignedToUserId: "u1", assignedToName: "Dana Roy" }),
    ];
    expect(
      withAssignee(cases, "a", { id: "u2", name: "Sam Okafor" }).map((c) => c.assignedToName),
    ).toEqual(["Sam Okafor", "Dana Roy"]);
    expect(withAssignee(cases, "b", null)[1]).toMatchObject({
      assignedToUserId: null,
      assignedToName: null,
    });
  });
});

describe("drafts kept per case", () => {
  afterEach(() => sessionStorage.clear());

  it("keeps each case's draft apart and forgets one that holds no text", () => {
    writePeekDraft("a", { mode: "note", draft: draft({ body: "Called the desk" }) });
    writePeekDraft("b", {
      mode: "reply",
      draft: draft({ body: "Dear Sam", subject: "Passport", templateName: "Ack" }),
    });
    expect(readPeekDraft("a")).toEqual({ mode: "note", draft: draft({ body: "Called the desk" }) });
    expect(readPeekDraft("b")?.draft.templateName).toBe("Ack");
    writePeekDraft("a", { mode: "note", draft: draft({ body: "  " }) });
    expect(readPeekDraft("a")).toBeNull();
    writePeekDraft("b", null);
    expect(sessionStorage.getItem(PEEK_DRAFTS_KEY)).toBeNull();
  });

  it("reads nothing from a damaged entry, and sign-out forgets every draft", () => {
    sessionStorage.setItem(
      PEEK_DRAFTS_KEY,
      JSON.stringify({ a: { mode: "shout", draft: {} }, b: "x" }),
    );
    expect(readPeekDraft("a")).toBeNull();
    expect(readPeekDraft("b")).toBeNull();
    sessionStorage.setItem(PEEK_DRAFTS_KEY, "{not json");
    expect(readPeekDraft("a")).toBeNull();
    writePeekDraft("c", {
      mode: "call",
      draft: draft({ body: "Left a message", callWith: "Hydro" }),
    });
    clearSessionCaseData();
    expect(readPeekDraft("c")).toBeNull();
  });
});
