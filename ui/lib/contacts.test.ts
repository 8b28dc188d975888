import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import {
  caseCountText,
  contactAddress,
  contactCountText,
  contactFormBody,
  contactKindLabel,
  contactPagePath,
  contactPath,
  contactsPath,
  contactSubtitle,
  editContactForm,
  mailtoUri,
  newContactForm,
  readContactDetail,
  readContactList,
  readContactRecord,
  saveContact,
  statusCountChips,
  type ContactRecord,
} from "./contacts";

const blank: ContactRecord = {
  id: "k",
  name: "n",
  kind: null,
  title: null,
  organizationName: null,
  email: null,
  phone: null,
  website: null,
  addressLine1: null,
  city: null,
  province: null,
  postalCode: null,
  notes: null,
  role: null,
};

describe("reading contact records", () => {
  it.each<[string, unknown, Partial<ContactRecord> | null]>([
    ["no id", { name: "Office" }, null],
    ["a blank id", { id: "  ", name: "Office" }, null],
    ["not an object", "k-1", null],
    ["a numeric id", { id: 7, name: "Office" }, { id: "7", name: "Office" }],
    ["no name", { id: "k-1" }, { id: "k-1", name: "Unnamed contact" }],
    [
      "padded and blank texts",
      { id: " k-1 ", name: " Ana ", title: "  ", email: " a@b.ca ", role: "Caseworker" },
      { id: "k-1", name: "Ana", email: "a@b.ca", role: "Caseworker" },
    ],
  ])("%s", (_, raw, expected) => {
    expect(readContactRecord(raw)).toEqual(expected === null ? null : { ...blank, ...expected });
  });

  it("reads a list answer only when it is a bare array, dropping unreadable cards", () => {
    expect(readContactList({ contacts: [] })).toBeNull();
    expect(
      readContactList([
        { id: "k1", name: "Passport office", kind: "ministry", caseCount: 3, openCaseCount: 1 },
        { name: "no id" },
        { id: "k2", name: "Ana", caseCount: "2", openCaseCount: -1 },
      ]),
    ).toEqual([
      {
        id: "k1",
        name: "Passport office",
        title: null,
        organizationName: null,
        kind: "ministry",
        caseCount: 3,
        openCaseCount: 1,
      },
      {
        id: "k2",
        name: "Ana",
        title: null,
        organizationName: null,
        kind: "other",
        caseCount: 0,
        openCaseCount: 0,
      },
    ]);
  });

  it("reads a detail: its cases with the constituent's name, and only positive status counts", () => {
    const detail = readContactDetail({
      contact: { id: "k1", name: "Housing desk", kind: "municipality" },
      caseCount: 2,
      statusCounts: { review: 1, closed: 0, open: 4, hold: "2" },
      cases: [
        {
          id: "c1",
          title: "Repairs",
          status: "review",
          openedAt: "2026-01-05",
          role: "Inspector",
          constituentFirstName: "Sam",
          constituentLastName: "Lee",
        },
        { title: "no id" },
        { id: "c2", preferredName: "Jo" },
      ],
    });
    expect(detail?.contact.kind).toBe("municipality");
    expect(detail?.caseCount).toBe(2);
    expect(detail?.statusCounts).toEqual({ review: 1, open: 4 });
    expect(detail?.cases).toEqual([
      {
        id: "c1",
        title: "Repairs",
        status: "review",
        openedAt: "2026-01-05",
        role: "Inspector",
        constituentName: "Sam Lee",
      },
      {
        id: "c2",
        title: "Untitled case",
        status: "need_more_info",
        openedAt: null,
        role: null,
        constituentName: "Jo",
      },
    ]);
  });

  it.each([null, {}, { contact: {} }, { contact: { name: "x" } }])(
    "refuses a detail answer %j",
    (body) => {
      expect(readContactDetail(body)).toBeNull();
    },
  );
});

describe("contact texts", () => {
  it.each([
    ["government_office", "Government office"],
    ["individual", "Individual"],
    ["embassy", "embassy"],
  ])("kind %s reads %s", (kind, label) => {
    expect(contactKindLabel(kind)).toBe(label);
  });

  it.each<[number | null, string, string]>([
    [null, "Contacts", "0 cases"],
    [0, "Contacts", "0 cases"],
    [1, "1 contact", "1 case"],
    [12, "12 contacts", "12 cases"],
  ])("count %s reads %s and %s", (count, contacts, cases) => {
    expect(contactCountText(count)).toBe(contacts);
    expect(caseCountText(count ?? 0)).toBe(cases);
  });

  it.each<[Partial<ContactRecord>, string | null, string | null]>([
    [{ title: "Agent", organizationName: "Passports" }, "Agent · Passports", null],
    [{ organizationName: "Passports" }, "Passports", null],
    [{}, null, null],
    [{ city: "Halifax", province: "NS" }, null, "Halifax, NS"],
    [
      { addressLine1: "1 Main St", province: "NS", postalCode: "B3H 1A1" },
      null,
      "1 Main St, NS, B3H 1A1",
    ],
    [{ province: "NS", postalCode: "B3H 1A1" }, null, null],
  ])("%j: subtitle %j, address %j", (parts, subtitle, address) => {
    const contact = { ...blank, ...parts };
    expect(contactSubtitle(contact)).toBe(subtitle);
    expect(contactAddress(contact)).toBe(address);
  });

  it("gives status chips in the statuses' order, ignoring aliases and unknown keys", () => {
    expect(statusCountChips({ closed: 2, open: 5, review: 1, weird: 3 })).toEqual([
      { status: "review", label: "Review", tone: "indigo", count: 1 },
      { status: "closed", label: "Closed", tone: "emerald", count: 2 },
    ]);
  });

  it.each([
    ["ana@example.ca", "mailto:ana@example.ca"],
    ["  ana@example.ca ", "mailto:ana@example.ca"],
    ["a?cc=boss@x.ca@example.ca", "mailto:a%3Fcc%3Dboss@x.ca@example.ca"],
    ["a&body=hi@example.ca", "mailto:a%26body%3Dhi@example.ca"],
    ["a#frag@example.ca", "mailto:a%23frag@example.ca"],
    ["a,b@example.ca", "mailto:a%2Cb@example.ca"],
    ["100%@example.ca", "mailto:100%25@example.ca"],
    ["   ", null],
  ])("mails %j through %j", (address, uri) => {
    const built = mailtoUri(address);
    expect(built).toBe(uri);
    if (built !== null) {
      const parsed = new URL(built);
      expect(parsed.search).toBe("");
      expect(parsed.hash).toBe("");
      expect(decodeURIComponent(parsed.pathname)).toBe(address.trim());
    }
  });
});

describe("contact paths", () => {
  it("percent-encodes ids in API and page paths, and leaves out an empty search", () => {
    expect(contactPath("o1", "a/../b?x#y")).toBe(
      "/api/crm/contacts/a%2F..%2Fb%3Fx%23y?organizationId=o1",
    );
    expect(contactPagePath("a/b c")).toBe("/dashboard/contacts/a%2Fb%20c");
    expect(contactsPath("o1", "  ")).toBe("/api/crm/contacts?organizationId=o1");
    expect(contactsPath("o1", " passport office ")).toBe(
      "/api/crm/contacts?organizationId=o1&search=passport+office",
    );
  });
});

describe("the contact form", () => {
  it("starts as a government office with every text empty, and edits take the contact's values", () => {
    expect(newContactForm()).toMatchObject({ kind: "government_office", name: "", notes: "" });
    expect(newContactForm().id).toBeUndefined();
    const form = editContactForm({ ...blank, id: "k9", name: "Ana", email: "a@b.ca" });
    expect(form).toMatchObject({ id: "k9", kind: "other", name: "Ana", email: "a@b.ca", city: "" });
  });

  it("sends exactly the twelve fields as typed", () => {
    const body = contactFormBody({ ...newContactForm(), id: "k1", name: "  Ana  " });
    expect(Object.keys(body).sort()).toEqual(
      [
        "addressLine1",
        "city",
        "email",
        "kind",
        "name",
        "notes",
        "organizationName",
        "phone",
        "postalCode",
        "province",
        "title",
        "website",
      ].sort(),
    );
    expect(body.name).toBe("  Ana  ");
  });
});

describe("saving a contact", () => {
  let shell: FakeShell;
  afterEach(() => shell.uninstall());

  it.each<[string, { status?: number; json?: unknown; text?: string }, boolean, string | null]>([
    ["a create answered with the contact", { status: 201, json: { id: "k/new" } }, false, "k/new"],
    ["a create answered without JSON", { status: 201, text: "Created" }, false, null],
    ["a create answered with no body", { status: 204 }, false, null],
    ["an edit answered without JSON", { status: 200, text: "<html>ok</html>" }, true, "k/1"],
    ["an edit answered with an object without id", { status: 200, json: { ok: 1 } }, true, "k/1"],
  ])("%s counts as saved", async (_, reply, editing, id) => {
    shell = installFakeShell({
      "POST /api/crm/contacts": () => reply,
      "PATCH /api/crm/contacts/k%2F1": () => reply,
    });
    const form = { ...newContactForm(), name: "Ana", ...(editing ? { id: "k/1" } : {}) };
    await expect(saveContact("o1", form)).resolves.toEqual({ id });
    expect(shell.requests[0].json()).toEqual(contactFormBody(form));
    expect(shell.requests[0].query.get("organizationId")).toBe("o1");
  });

  it.each<[string, "offline" | { status: number }, string]>([
    ["no answer", "offline", "offline"],
    ["a 500", { status: 500 }, "failed"],
    ["a 401", { status: 401 }, "failed"],
    ["a 403", { status: 403 }, "failed"],
    ["a 422", { status: 422 }, "failed"],
  ])("%s is a failure", async (_, reply, reason) => {
    window.sessionStorage.setItem("pellam-case-status", "{}");
    shell = installFakeShell({ "POST /api/crm/contacts": () => reply });
    await expect(saveContact("o1", { ...newContactForm(), name: "Ana" })).rejects.toMatchObject({
      name: "ContactRequestError",
      reason,
    });
    // A refused save leaves the window's case data alone.
    expect(window.sessionStorage.getItem("pellam-case-status")).toBe("{}");
  });
});
