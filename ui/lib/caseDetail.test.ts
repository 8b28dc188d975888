import { describe, expect, it } from "vitest";
import {
  contactRoleLine,
  documentDetails,
  filterMembers,
  formatFileSize,
  initialUploadState,
  initials,
  isPastDue,
  readCaseDetail,
  uploadOutcome,
  type CaseContact,
} from "./caseDetail";

describe("formatFileSize", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "2 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [1_572_864, "1.5 MB"],
    [26_214_400, "25.0 MB"],
  ])("%i bytes read %s", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});

describe("documentDetails", () => {
  const date = (value: string) => `on ${value}`;
  it.each([
    [{ sizeBytes: 1536, uploadedByName: "Dana", uploadedAt: "d1" }, "2 KB · Dana · on d1"],
    [{ sizeBytes: null, uploadedByName: "Dana", uploadedAt: "d1" }, "Dana · on d1"],
    [{ sizeBytes: 10, uploadedByName: null, uploadedAt: null }, "10 B"],
    [{ sizeBytes: null, uploadedByName: null, uploadedAt: null }, ""],
  ])("%j", (parts, line) => {
    expect(documentDetails({ id: "d", filename: "f", ...parts }, date)).toBe(line);
  });
});

describe("uploads", () => {
  it.each([
    [26_214_400, "uploading"],
    [26_214_401, "too_large"],
    [0, "uploading"],
  ])("a file of %i bytes starts %s", (size, state) => {
    expect(initialUploadState(size)).toBe(state);
  });

  it.each([
    [200, "done"],
    [201, "done"],
    [204, "done"],
    [413, "too_large"],
    [503, "unavailable"],
    [500, "failed"],
    [404, "failed"],
    [302, "failed"],
    [null, "failed"],
  ])("an answer of %s ends %s", (status, state) => {
    expect(uploadOutcome(status)).toBe(state);
  });
});

describe("small rules", () => {
  it.each([
    ["Dana Whitfield", "DW"],
    ["dana", "D"],
    ["  Mary Anne  de Vries ", "MA"],
    ["", ""],
  ])("initials of %j are %j", (name, expected) => {
    expect(initials(name)).toBe(expected);
  });

  it("filters members by name, ignoring case", () => {
    const staff = [{ name: "Dana Whitfield" }, { name: "Sam Lee" }, { name: "Ada Dana" }];
    expect(filterMembers(staff, " dAnA ").map((m) => m.name)).toEqual([
      "Dana Whitfield",
      "Ada Dana",
    ]);
    expect(filterMembers(staff, "")).toHaveLength(3);
  });

  it.each([
    [null, false],
    ["2000-01-01T00:00:00Z", true],
    ["2999-01-01T00:00:00Z", false],
    ["not a date", false],
  ])("a due date of %j is past: %s", (due, past) => {
    expect(isPastDue(due)).toBe(past);
  });

  it.each<[Partial<CaseContact>, string]>([
    [{ title: "Caseworker", organizationName: "Housing office" }, "Caseworker · Housing office"],
    [{ organizationName: "Housing office", kind: "government_office" }, "Housing office"],
    [{ kind: "government_office" }, "government office"],
    [{}, ""],
  ])("a contact %j reads %j", (parts, line) => {
    const contact: CaseContact = {
      id: "k",
      name: "n",
      title: null,
      organizationName: null,
      kind: null,
      role: null,
      email: null,
      phone: null,
      notes: null,
      ...parts,
    };
    expect(contactRoleLine(contact)).toBe(line);
  });
});

describe("readCaseDetail", () => {
  it("reads the case with its defaults and skips unreadable list entries", () => {
    const detail = readCaseDetail({
      case: {
        id: "3f9a-77c2-d41e",
        title: " Passport ",
        description: "Travel",
        constituentLastName: "Lee",
        contactMethod: "fax",
      },
      documents: [
        { id: "d1", filename: "a.pdf", sizeBytes: "12", createdAt: "c" },
        { filename: "no id" },
      ],
      contacts: "not a list",
      relatedCases: [{ id: "r1", title: "Other" }, { id: "r2" }],
      labels: [
        { id: "l1", name: "Housing/Eviction", group: "Housing", tag: "Eviction", color: "#E0609A" },
        { id: "l2", name: "Urgent", group: null, color: " " },
        { id: "l3", name: "No group member" },
        { name: "no id" },
      ],
    });
    expect(detail?.case).toMatchObject({
      title: "Passport",
      reference: "P-C2D41E",
      status: "need_more_info",
      priority: "normal",
      summary: "Travel",
      contactMethod: null,
      constituentName: "Lee",
    });
    expect(detail?.documents).toEqual([
      { id: "d1", filename: "a.pdf", sizeBytes: null, uploadedByName: null, uploadedAt: "c" },
    ]);
    expect(detail?.contacts).toEqual([]);
    expect(detail?.labels).toEqual([
      { id: "l1", name: "Housing/Eviction", group: "Housing", tag: "Eviction", color: "#E0609A" },
      { id: "l2", name: "Urgent", group: null, color: null },
      { id: "l3", name: "No group member", color: null },
    ]);
    expect(detail?.relatedCases.map((r) => r.id)).toEqual(["r1"]);
  });

  it.each([[null], [{}], [{ case: { id: "x" } }], [{ case: [] }]])("refuses %j", (body) => {
    expect(readCaseDetail(body)).toBeNull();
  });
});
