import { afterEach, describe, expect, it } from "vitest";
import {
  archiveTemplate,
  createTemplate,
  duplicateName,
  filterTemplates,
  listTemplates,
  parseReplyTemplate,
  TemplateRequestError,
  updateTemplate,
  validateTemplateDraft,
  type ReplyTemplate,
  type TemplateDraft,
} from "./templates";
import { RequestError } from "./request";
import { installFakeShell, type FakeOutcome, type FakeShell } from "../test/fakeShell";

let shell: FakeShell | undefined;
afterEach(() => {
  shell?.uninstall();
  shell = undefined;
  window.sessionStorage.clear();
});

const raw = { id: "t-1", name: "Passport renewal", body: "Dear {first_name}," };

function template(patch: Partial<ReplyTemplate>): ReplyTemplate {
  return {
    id: "t",
    name: "Name",
    body: "Body",
    category: null,
    subject: null,
    shared: true,
    useCount: 0,
    authorName: "Office",
    archivedAt: null,
    ...patch,
  };
}

describe("parseReplyTemplate", () => {
  it("reads defaults and keeps the body exactly as sent", () => {
    expect(
      parseReplyTemplate({ ...raw, body: "  Hi\n", category: " ", useCount: Infinity }),
    ).toEqual(template({ id: "t-1", name: "Passport renewal", body: "  Hi\n" }));
    expect(
      parseReplyTemplate({
        ...raw,
        shared: false,
        useCount: 3,
        authorName: " Dana ",
        subject: " S ",
      }),
    ).toMatchObject({ shared: false, useCount: 3, authorName: "Dana", subject: "S" });
  });

  it.each([
    ["no id", { ...raw, id: " " }],
    ["no name", { ...raw, name: 3 }],
    ["a body of spaces", { ...raw, body: "   " }],
    ["not an object", ["t-1"]],
  ])("drops a template with %s", (_, value) => {
    expect(parseReplyTemplate(value)).toBeNull();
  });
});

describe("listTemplates", () => {
  it("sends the trimmed query, drops invalid and archived templates, reads both shapes", async () => {
    const list = [raw, { ...raw, id: "t-2", archivedAt: "2026-01-01" }, { id: "bad" }];
    const answers: unknown[] = [list, { templates: list }];
    shell = installFakeShell({ "GET /api/crm/templates": () => ({ json: answers.shift() }) });
    for (const query of ["  renew  ", ""]) {
      const { templates } = await listTemplates("org 1", query);
      expect(templates.map((t) => t.id)).toEqual(["t-1"]);
    }
    expect(shell.requests.map((r) => r.path)).toEqual([
      "/api/crm/templates?organizationId=org+1&q=renew",
      "/api/crm/templates?organizationId=org+1",
    ]);
  });

  it.each<[string, FakeOutcome, string]>([
    ["no answer", "offline", "offline"],
    ["401", { status: 401 }, "unauthorized"],
    ["403", { status: 403 }, "forbidden"],
    ["404", { status: 404 }, "missing"],
    ["500", { status: 500 }, "failed"],
    ["a body of another shape", { json: { items: [] } }, "failed"],
    ["an unreadable body", { text: "<html>" }, "failed"],
  ])("%s → %s", async (_, outcome, reason) => {
    shell = installFakeShell({ "GET /api/crm/templates": () => outcome });
    const error = await listTemplates("o").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TemplateRequestError);
    expect(error).toBeInstanceOf(RequestError);
    expect((error as TemplateRequestError).reason).toBe(reason);
  });

  it("a 401 forgets the window's case data first", async () => {
    window.sessionStorage.setItem("pellam-case-status", "{}");
    shell = installFakeShell({ "GET /api/crm/templates": () => ({ status: 401 }) });
    await expect(listTemplates("o")).rejects.toMatchObject({ reason: "unauthorized" });
    expect(window.sessionStorage.getItem("pellam-case-status")).toBeNull();
  });
});

describe("create, update and archive", () => {
  const draft: TemplateDraft = {
    name: " Passport ",
    category: "  ",
    subject: " Your case ",
    body: " Dear {first_name}, ",
    shared: false,
  };

  it("create sends null for blanks, update an empty string; names and bodies go as typed", async () => {
    shell = installFakeShell({
      "POST /api/crm/templates": () => ({ status: 201, json: raw }),
      "PATCH /api/crm/templates/t%2F1": () => ({ json: raw }),
    });
    await expect(createTemplate("o", draft)).resolves.toMatchObject({ id: "t-1" });
    await expect(updateTemplate("o", "t/1", draft)).resolves.toMatchObject({ id: "t-1" });
    const [created, updated] = shell.requests;
    expect(created.headers["content-type"]).toBe("application/json");
    expect(created.json()).toEqual({
      name: " Passport ",
      category: null,
      subject: "Your case",
      body: " Dear {first_name}, ",
      shared: false,
    });
    expect(updated.path).toBe("/api/crm/templates/t%2F1?organizationId=o");
    expect(updated.json()).toMatchObject({ category: "", subject: "Your case" });
  });

  it.each<[string, FakeOutcome, string]>([
    ["403", { status: 403 }, "forbidden"],
    ["404", { status: 404 }, "failed"],
    ["an invalid template", { json: { id: "x" } }, "failed"],
    ["no answer", "offline", "offline"],
  ])("create with %s → %s", async (_, outcome, reason) => {
    shell = installFakeShell({ "POST /api/crm/templates": () => outcome });
    await expect(createTemplate("o", draft)).rejects.toMatchObject({ reason });
  });

  it("archive posts no body and takes any 2xx", async () => {
    shell = installFakeShell({ "POST /api/crm/templates/t-1/archive": () => ({ status: 204 }) });
    await expect(archiveTemplate("o", "t-1")).resolves.toBeUndefined();
    expect(shell.requests[0].body).toBeUndefined();
    shell.on("POST /api/crm/templates/t-1/archive", () => ({ status: 403 }));
    await expect(archiveTemplate("o", "t-1")).rejects.toMatchObject({ reason: "forbidden" });
  });
});

describe("filterTemplates", () => {
  const templates = [
    template({ id: "a", name: "Passport renewal" }),
    template({ id: "b", name: "Benefits", category: "CPP", body: "Passport? no" }),
    template({ id: "c", name: "Hydro", authorName: "Dana Roy" }),
  ];
  it.each<[string, string[]]>([
    ["renewal passport", ["a"]],
    ["PASSPORT", ["a", "b"]],
    ["   ", ["a", "b", "c"]],
    ["cpp", ["b"]],
    ["dana", ["c"]],
    ["passport hydro", []],
  ])("%j → %j", (query, ids) => {
    expect(filterTemplates(templates, query).map((t) => t.id)).toEqual(ids);
  });
});

describe("validateTemplateDraft", () => {
  const ok: TemplateDraft = { name: "N", category: "", subject: "", body: "B", shared: true };
  const emoji = "😀";
  it.each<[string, Partial<TemplateDraft>, string | null]>([
    ["a valid draft", {}, null],
    ["a blank name", { name: "  " }, "Add a name."],
    [
      "161 letters, checked before the empty body",
      { name: "a".repeat(161), body: "" },
      "That name is too long.",
    ],
    ["160 emoji (320 code units)", { name: emoji.repeat(160) }, null],
    ["160 letters padded with spaces", { name: ` ${"a".repeat(160)} ` }, null],
    ["81 category letters", { category: "c".repeat(81) }, "That category is too long."],
    ["201 subject letters", { subject: "s".repeat(201) }, "That subject is too long."],
    ["a body of spaces", { body: " \n " }, "Write the template."],
    ["8001 body letters", { body: "b".repeat(8001) }, "That template is too long."],
    ["8000 emoji in the body", { body: emoji.repeat(8000) }, null],
  ])("%s", (_, patch, message) => {
    expect(validateTemplateDraft({ ...ok, ...patch })).toBe(message);
  });
});

describe("duplicateName", () => {
  it.each<[string, string]>([
    ["  Passport  ", "Passport copy"],
    ["   ", "Template copy"],
    ["a".repeat(160), "a".repeat(160)],
  ])("%j → %j", (name, copy) => {
    expect(duplicateName(name)).toBe(copy);
  });

  it("cuts at 160 code points, never inside an emoji, so the copy passes validation", () => {
    // 159 letters and an emoji: cutting at 160 code units would split the emoji.
    const copy = duplicateName(`${"a".repeat(159)}😀`);
    expect(copy).toBe(`${"a".repeat(159)}😀`);
    expect(copy).not.toMatch(/[\uD800-\uDBFF]$/);
    const draft = { name: copy, category: "", subject: "", body: "B", shared: true };
    expect(validateTemplateDraft(draft)).toBeNull();
    expect(Array.from(duplicateName("😀".repeat(170)))).toHaveLength(160);
  });
});
