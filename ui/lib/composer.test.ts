import { describe, expect, it } from "vitest";
import {
  canSend,
  composeText,
  emptyDraft,
  hasUnfilledTokens,
  planSend,
  readComposerCase,
  recipientFromValue,
  recipientOptions,
  recipientValue,
  statusChoices,
  UNFILLED_FIELDS_ERROR,
  type ComposerCase,
  type ComposerDraft,
  type ComposerKind,
  type SendContext,
} from "./composer";

const composerCase: ComposerCase = {
  id: "case/7 a",
  title: "Passport renewal",
  status: "waiting_on_client",
  constituentName: "Sam Lee",
  constituentEmail: "sam@example.com",
  contacts: [
    { id: "k-1", name: "Passport Office", organizationName: "IRCC" },
    { id: "k-2", name: "Jo Park", organizationName: null },
  ],
};

const context: SendContext = {
  organizationId: "org north",
  composerCase,
  author: "Dana Roy",
  at: "2026-03-14T16:00:00.000Z",
  uuid: "u-1",
};

function draft(patch: Partial<ComposerDraft>): ComposerDraft {
  return { ...emptyDraft, ...patch };
}

describe("composeText", () => {
  it.each<[ComposerKind, string, string, string]>([
    ["reply", "  Hello Sam  ", " Your passport ", "Your passport\n\nHello Sam"],
    ["reply", "Hello Sam", "   ", "Hello Sam"],
    ["note", " Called back ", "Ignored subject", "Called back"],
    ["log_call", "Left a message\n", "Ignored subject", "Left a message"],
  ])("%s with body %j and subject %j gives %j", (kind, body, subject, text) => {
    expect(composeText(kind, body, subject)).toBe(text);
  });
});

describe("hasUnfilledTokens", () => {
  it.each<[(string | undefined)[], boolean]>([
    [["", "Hello there"], false],
    [[undefined, "Hello"], false],
    [["{case_id}", "Hello"], true],
    [["", "Dear {first_name},"], true],
    [["", "{1st} and { name } and {first name}"], false],
    [["", "{A}"], true],
  ])("%j → %s", (texts, expected) => {
    expect(hasUnfilledTokens(...texts)).toBe(expected);
  });
});

describe("canSend", () => {
  const newContact = { name: "", organizationName: "", email: "", phone: "" };
  it.each<[string, ComposerKind, Partial<ComposerDraft>, boolean, boolean]>([
    ["a body", "reply", { body: "Hi" }, false, true],
    ["a blank body", "note", { body: "  \n " }, false, false],
    ["while sending", "note", { body: "Hi" }, true, false],
    [
      "a new contact without a name",
      "log_call",
      { body: "Hi", recipient: { kind: "new" }, newContact },
      false,
      false,
    ],
    [
      "a new contact with a name",
      "log_call",
      { body: "Hi", recipient: { kind: "new" }, newContact: { ...newContact, name: "Al" } },
      false,
      true,
    ],
    [
      "a note never has a recipient",
      "note",
      { body: "Hi", recipient: { kind: "new" }, newContact },
      false,
      true,
    ],
    ["a token in a reply's subject", "reply", { body: "Hi", subject: "{case_id}" }, false, false],
    ["a token in a note's body", "note", { body: "Dear {first_name}" }, false, false],
    ["a subject is not read for a note", "note", { body: "Hi", subject: "{case_id}" }, false, true],
    ["a call's text is plain", "log_call", { body: "Said {first_name}" }, false, true],
  ])("%s", (_name, kind, patch, sending, expected) => {
    expect(canSend(kind, draft(patch), sending)).toBe(expected);
  });
});

describe("planSend", () => {
  it.each<
    [string, ComposerKind, Partial<ComposerDraft>, string, Record<string, unknown>, string | null]
  >([
    [
      "a reply with a subject to the constituent",
      "reply",
      { body: " Hello Sam ", subject: " Update " },
      "interactions",
      { type: "email", body: "Update\n\nHello Sam" },
      null,
    ],
    [
      "a reply with a blank subject",
      "reply",
      { body: "Hello", subject: "  " },
      "interactions",
      { type: "email", body: "Hello" },
      null,
    ],
    [
      "a note keeping the status",
      "note",
      { body: "Private", status: "" },
      "notes",
      { body: "Private", isPrivate: true },
      null,
    ],
    [
      "a note setting a status",
      "note",
      { body: "Private", status: "closed" },
      "notes",
      { body: "Private", isPrivate: true, status: "closed" },
      null,
    ],
    [
      "a call to a new contact with only a name",
      "log_call",
      {
        body: "Talked",
        recipient: { kind: "new" },
        newContact: { name: " Al Ito ", organizationName: " ", email: "", phone: "" },
      },
      "interactions",
      { type: "phone_call", body: "Talked", newContact: { name: "Al Ito" } },
      "Al Ito",
    ],
    [
      "a reply to a new contact with every field",
      "reply",
      {
        body: "Hi",
        recipient: { kind: "new" },
        newContact: {
          name: "Al",
          organizationName: " City Hall ",
          email: " al@city.test ",
          phone: " 555 ",
        },
        status: "review",
      },
      "interactions",
      {
        type: "email",
        body: "Hi",
        status: "review",
        newContact: {
          name: "Al",
          organizationName: "City Hall",
          email: "al@city.test",
          phone: "555",
        },
      },
      "Al",
    ],
    [
      "a call with a case contact",
      "log_call",
      { body: "Talked", recipient: { kind: "contact", id: "k-1" } },
      "interactions",
      { type: "phone_call", body: "Talked", externalContactId: "k-1" },
      "Passport Office",
    ],
  ])("%s", (_name, kind, patch, endpoint, body, counterpart) => {
    const plan = planSend(kind, draft(patch), context);
    expect(plan.kind).toBe("send");
    if (plan.kind !== "send") return;
    expect(plan.request.path).toBe(
      `/api/crm/cases/case%2F7%20a/${endpoint}?organizationId=org+north`,
    );
    expect(plan.request.body).toEqual(body);
    expect(plan.pending).toEqual({
      id: "optimistic-u-1",
      kind: kind === "note" ? "note" : "interaction",
      ...(kind === "note" ? {} : { type: kind === "reply" ? "email" : "phone_call" }),
      at: context.at,
      body: body.body,
      author: "Dana Roy",
      counterpart,
    });
  });

  it("does nothing for a blank body or a nameless new contact, and refuses unfilled fields", () => {
    expect(planSend("reply", draft({ body: "   " }), context)).toEqual({ kind: "ignore" });
    expect(
      planSend(
        "reply",
        draft({
          body: "Hi",
          recipient: { kind: "new" },
          newContact: { name: " ", organizationName: "X", email: "", phone: "" },
        }),
        context,
      ),
    ).toEqual({ kind: "ignore" });
    expect(planSend("reply", draft({ body: "Hi", subject: "Case {case_id}" }), context)).toEqual({
      kind: "refuse",
      error: UNFILLED_FIELDS_ERROR,
    });
  });

  it("writes the author as You when the user's name is blank", () => {
    const plan = planSend("note", draft({ body: "Hi" }), { ...context, author: "  " });
    expect(plan.kind === "send" && plan.pending.author).toBe("You");
  });
});

describe("recipients and status choices", () => {
  it("lists the constituent (with e-mail for a reply), the case's contacts and a new contact", () => {
    expect(recipientOptions("reply", composerCase).map((o) => o.label)).toEqual([
      "Sam Lee (constituent) · sam@example.com",
      "Passport Office · IRCC",
      "Jo Park",
      "+ New contact…",
    ]);
    expect(recipientOptions("log_call", composerCase)[0].label).toBe("Sam Lee (constituent)");
  });

  it.each([
    { kind: "constituent" as const },
    { kind: "new" as const },
    { kind: "contact" as const, id: "k:1" },
  ])("round-trips the recipient %j through the select's value", (recipient) => {
    expect(recipientFromValue(recipientValue(recipient))).toEqual(recipient);
  });

  it("offers keeping the current status first, then the nine statuses", () => {
    const choices = statusChoices("waiting_on_client");
    expect(choices[0]).toEqual({ value: "", label: "Keep “Waiting on client”" });
    expect(choices).toHaveLength(10);
  });
});

describe("readComposerCase", () => {
  it("reads the case, the constituent's name and e-mail, and the contacts the case page shows", () => {
    const read = readComposerCase({
      case: {
        id: "c1",
        title: "Benefit",
        status: "review",
        constituentFirstName: "Sam",
        constituentLastName: "Lee",
        constituentEmail: "  ",
      },
      contacts: [{ id: "k-1", name: "Office", organizationName: "" }, { id: "k-2" }, "junk"],
    });
    expect(read).toEqual({
      id: "c1",
      title: "Benefit",
      status: "review",
      constituentName: "Sam Lee",
      constituentEmail: null,
      contacts: [
        { id: "k-1", name: "Office", organizationName: null },
        { id: "k-2", name: "Unnamed contact", organizationName: null },
      ],
    });
  });

  it.each([null, {}, { case: {} }, { case: { id: " " } }])("is null for %j", (detail) => {
    expect(readComposerCase(detail)).toBeNull();
  });
});
