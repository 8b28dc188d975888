import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { ACTIVE_ORG_KEY } from "../lib/activeOrg";
import {
  installFakeShell,
  type FakeHandler,
  type FakeOutcome,
  type FakeShell,
} from "../test/fakeShell";
import { renderApp } from "../test/renderApp";
import { signedInHandlers } from "../test/workspaceFixture";

const saved = {
  id: "t-1",
  name: "Passport follow-up",
  category: "Passport",
  body: "Dear {first_name},",
  useCount: 2,
  authorName: "Dana Whitfield",
};

let shell: FakeShell;

function start(office: "org-north" | "org-south", overrides: Record<string, FakeHandler> = {}) {
  window.sessionStorage.setItem(ACTIVE_ORG_KEY, office);
  shell = installFakeShell(
    signedInHandlers({ "GET /api/crm/templates": () => ({ json: [saved] }), ...overrides }),
  );
  return renderApp("/dashboard/templates");
}

const listRequests = () => shell.requests.filter((r) => r.key === "GET /api/crm/templates");
const field = (name: string) => screen.getByRole("textbox", { name });
const posts = () => shell.requests.filter((r) => r.key === "POST /api/crm/templates");

beforeAll(async () => {
  await import("./templates");
}, 60000);

afterEach(() => {
  shell.uninstall();
  window.sessionStorage.clear();
});

describe("templates screen", () => {
  it("shows a non-admin the template read-only, without the admin controls", async () => {
    start("org-south");
    await waitFor(() => expect(field("Template name")).toHaveValue("Passport follow-up"), {
      timeout: 20000,
    });
    expect(field("Template name")).toHaveAttribute("readonly");
    expect(field("Template body")).toBeDisabled();
    expect(screen.getByText("Only office admins can change templates.")).toBeInTheDocument();
    for (const name of ["New template", "Save", "Duplicate", "Archive"])
      expect(screen.queryByRole("button", { name })).toBeNull();
    expect(screen.getByRole("button", { name: "first_name" })).toBeDisabled();
  });

  it("refuses an invalid draft, inserts a token with the picker, and saves a new template", async () => {
    start("org-north", {
      "POST /api/crm/templates": (r) => ({
        status: 201,
        json: { ...r.json(), id: "t-2", authorName: "Dana Whitfield" },
      }),
    });
    await userEvent.click(
      await screen.findByRole("button", { name: "New template" }, { timeout: 20000 }),
    );
    await userEvent.click(field("Template name"));
    await userEvent.paste("a".repeat(161));
    await userEvent.click(screen.getByRole("button", { name: "Save" }));
    expect(screen.getByRole("alert")).toHaveTextContent("That name is too long.");
    expect(posts()).toHaveLength(0);

    await userEvent.clear(field("Template name"));
    await userEvent.type(field("Template name"), "Agency");
    await userEvent.type(field("Template body"), "Hi {{ca");
    const picker = screen.getByRole("listbox", { name: "Insert field" });
    expect(picker).toHaveTextContent("{case_id}");
    await userEvent.keyboard("{Tab}");
    expect(field("Template body")).toHaveValue("Hi {case_id}");
    await userEvent.type(field("Template body"), " {{zz");
    expect(screen.queryByRole("listbox", { name: "Insert field" })).toBeNull();

    await userEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(posts()).toHaveLength(1));
    expect(posts()[0].json()).toMatchObject({ name: "Agency", body: "Hi {case_id} {zz" });
    const list = await screen.findByRole("button", { name: /^Agency/ });
    expect(list).toHaveAttribute("aria-current", "true");
  });

  it("keeps a new draft started while the list was loading", async () => {
    let answer: (outcome: FakeOutcome) => void = () => {};
    start("org-north", {
      "GET /api/crm/templates": () => new Promise<FakeOutcome>((resolve) => (answer = resolve)),
    });
    await userEvent.click(
      await screen.findByRole("button", { name: "New template" }, { timeout: 20000 }),
    );
    await userEvent.type(field("Template name"), "Agency");
    answer({ json: [saved] });
    expect(await screen.findByRole("button", { name: /^Passport follow-up/ })).toBeInTheDocument();
    expect(field("Template name")).toHaveValue("Agency");
    expect(field("Template body")).toHaveValue("");
  });

  it.each<[string, string, string]>([
    ["Save", "PATCH /api/crm/templates/t-1", "Only an office admin can change templates."],
    ["Duplicate", "POST /api/crm/templates", "Only an office admin can change templates."],
    [
      "Archive this template",
      "POST /api/crm/templates/t-1/archive",
      "Only an office admin can archive templates.",
    ],
  ])("shows the server's refusal of %s", async (button, key, text) => {
    start("org-north", { [key]: () => ({ status: 403 }) });
    await waitFor(() => expect(field("Template name")).toHaveValue("Passport follow-up"), {
      timeout: 20000,
    });
    if (button === "Archive this template")
      await userEvent.click(screen.getByRole("button", { name: "Archive" }));
    await userEvent.click(screen.getByRole("button", { name: button }));
    await waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent(text));
    expect(field("Template name")).toHaveValue("Passport follow-up");
  });

  it.each<[string, FakeOutcome]>([
    ["a server failure", { status: 500 }],
    ["a refusal", { status: 403 }],
    ["no answer", "offline"],
  ])("shows %s of the list with Try again, which loads it again", async (_, failure) => {
    const user = userEvent.setup();
    start("org-south", { "GET /api/crm/templates": () => failure });
    const error = await screen.findByRole("alert", {}, { timeout: 20000 });
    expect(error).toHaveTextContent("Couldn't load templates.");
    expect(screen.queryByRole("textbox", { name: "Template name" })).toBeNull();

    shell.on("GET /api/crm/templates", () => ({ json: { templates: [saved] } }));
    await user.click(screen.getByRole("button", { name: "Try again" }));
    await waitFor(() => expect(field("Template name")).toHaveValue("Passport follow-up"));
    expect(screen.queryByText("Couldn't load templates.")).toBeNull();
    expect(listRequests()).toHaveLength(2);
  });

  it("sends a refused session to sign-in and forgets the window's case data", async () => {
    window.sessionStorage.setItem("pellam-case-status", "{}");
    const app = start("org-north", { "GET /api/crm/templates": () => ({ status: 401 }) });
    await app.settledAt("/login");
    expect(window.sessionStorage.getItem("pellam-case-status")).toBeNull();
  });

  it("reloads the list for a search and shows its first template in the editor", async () => {
    const user = userEvent.setup();
    const other = { ...saved, id: "t-3", name: "Benefit appeal", category: null };
    start("org-north", {
      "GET /api/crm/templates": (r) => ({
        json: r.path.includes("q=benefit") ? [other] : [saved],
      }),
    });
    await waitFor(() => expect(field("Template name")).toHaveValue("Passport follow-up"), {
      timeout: 20000,
    });
    await user.type(screen.getByRole("textbox", { name: "Search templates" }), " benefit ");
    await waitFor(() => expect(field("Template name")).toHaveValue("Benefit appeal"));
    expect(listRequests().map((r) => r.path)).toEqual([
      expect.not.stringContaining("q="),
      expect.stringContaining("q=benefit"),
    ]);
  });
});
