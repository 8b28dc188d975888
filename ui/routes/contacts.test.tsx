import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ACTIVE_ORG_KEY } from "../lib/activeOrg";
import {
  installFakeShell,
  setBrowserOnline,
  type FakeHandler,
  type FakeReply,
  type FakeShell,
} from "../test/fakeShell";
import { renderApp } from "../test/renderApp";
import { signedInHandlers } from "../test/workspaceFixture";

const LIST = "/dashboard/contacts";
// An id that must be encoded in every path it goes into.
const ODD_ID = "k/1 #a?b";
const ODD_ID_PATH = "/api/crm/contacts/k%2F1%20%23a%3Fb";

const summaries = [
  {
    id: "k1",
    name: "Passport desk",
    title: "Liaison",
    organizationName: "Passport Office",
    kind: "government_office",
    caseCount: 3,
    openCaseCount: 2,
  },
  { id: ODD_ID, name: "Ana Ruiz", kind: "embassy", caseCount: 1, openCaseCount: 0 },
  { id: "k3", name: "Food bank", kind: "nonprofit", caseCount: 0, openCaseCount: 0 },
];

function detailOf(overrides: Record<string, unknown> = {}) {
  return {
    contact: {
      id: ODD_ID,
      kind: "embassy",
      name: "Ana Ruiz",
      title: null,
      organizationName: null,
      email: "ana?cc=x@y.ca&body=hi#top@example.ca",
      phone: "902-555-0101",
      website: null,
      addressLine1: null,
      city: "Halifax",
      province: "NS",
      postalCode: null,
      notes: null,
    },
    caseCount: 2,
    statusCounts: { review: 1, closed: 1, open: 7 },
    cases: [
      {
        id: "c/9",
        title: "Visa renewal",
        status: "review",
        openedAt: "2026-03-02T10:00:00Z",
        role: "Consular officer",
        constituentFirstName: "Sam",
        constituentLastName: "Lee",
      },
    ],
    ...overrides,
  };
}

let shell: FakeShell;

function start(path: string, overrides: Record<string, FakeHandler> = {}) {
  window.sessionStorage.setItem(ACTIVE_ORG_KEY, "org-north");
  shell = installFakeShell(
    signedInHandlers({
      "GET /api/crm/contacts": () => ({ json: summaries }),
      [`GET ${ODD_ID_PATH}`]: () => ({ json: detailOf() }),
      ...overrides,
    }),
  );
  return renderApp(path);
}

const requestsTo = (key: string) => shell.requests.filter((r) => r.key === key);

beforeAll(async () => {
  await Promise.all([import("./contacts"), import("./contacts.detail")]);
}, 60000);

beforeEach(() => setBrowserOnline(true));
afterEach(() => shell.uninstall());

describe("the contacts list", () => {
  it("shows one card per contact with its role line or kind, its cases and the count", async () => {
    start(LIST);
    const cards = await screen.findByRole("list", { name: "Contacts" }, { timeout: 10000 });
    const links = within(cards).getAllByRole("link");
    expect(links.map((l) => l.textContent)).toEqual([
      "Passport deskLiaison · Passport Office3 cases2 open",
      "Ana Ruizembassy1 case",
      "Food bankNonprofit0 cases",
    ]);
    expect(links[1]).toHaveAttribute("href", "/dashboard/contacts/k%2F1%20%23a%3Fb");
    expect(screen.getByRole("navigation", { name: "Breadcrumb" })).toHaveTextContent(
      "North Riding/Contacts/3 contacts",
    );
    expect(requestsTo("GET /api/crm/contacts")[0].path).toBe(
      "/api/crm/contacts?organizationId=org-north",
    );
  });

  it("searches with the trimmed text after the pause, and says when nothing matched", async () => {
    const user = userEvent.setup();
    start(LIST, {
      "GET /api/crm/contacts": (req) => ({
        json: req.query.get("search") === "zz top" ? [] : summaries,
      }),
    });
    await screen.findByRole("list", { name: "Contacts" }, { timeout: 10000 });
    await user.type(
      screen.getByRole("searchbox", {
        name: "Search contacts by name, organization, email, or phone",
      }),
      "  zz top ",
    );
    expect(await screen.findByText("No contacts matched")).toBeInTheDocument();
    expect(screen.getByText("Try a different name, organization, email, or phone.")).toBeVisible();
    // One request for the settled text, none per keystroke.
    expect(requestsTo("GET /api/crm/contacts").map((r) => r.query.get("search"))).toEqual([
      null,
      "zz top",
    ]);
    expect(screen.getByRole("navigation", { name: "Breadcrumb" })).toHaveTextContent(
      "North Riding/Contacts/Contacts",
    );
  });

  it("shows the empty office, and a failure with a retry that loads again", async () => {
    const user = userEvent.setup();
    let fail = true;
    start(LIST, {
      "GET /api/crm/contacts": () => (fail ? { status: 500 } : { json: [] }),
    });
    expect(
      await screen.findByText("Couldn't load contacts", undefined, { timeout: 10000 }),
    ).toBeInTheDocument();
    fail = false;
    await user.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("No contacts yet")).toBeInTheDocument();
    expect(screen.getByText("Add your first external contact.")).toBeInTheDocument();
  });

  it("goes to sign-in when the session is refused", async () => {
    const view = start(LIST, { "GET /api/crm/contacts": () => ({ status: 401 }) });
    await view.settledAt("/login");
  });
});

describe("one contact", () => {
  it("shows the contact, a mail link that cannot add recipients, and its cases by status", async () => {
    const view = start(`/dashboard/contacts/${encodeURIComponent(ODD_ID)}`);
    expect(
      await screen.findByRole("heading", { name: "Ana Ruiz" }, { timeout: 10000 }),
    ).toBeInTheDocument();
    expect(requestsTo(`GET ${ODD_ID_PATH}`)).toHaveLength(1);
    expect(screen.getByText("embassy")).toBeInTheDocument();
    expect(screen.getByText("—")).toBeInTheDocument();
    expect(screen.getByRole("navigation", { name: "Breadcrumb" })).toHaveTextContent(
      "North Riding/Contacts/Detail",
    );
    const mail = screen.getByRole("link", { name: "ana?cc=x@y.ca&body=hi#top@example.ca" });
    const href = mail.getAttribute("href") ?? "";
    expect(href).toBe("mailto:ana%3Fcc%3Dx@y.ca%26body%3Dhi%23top@example.ca");
    expect(new URL(href).search).toBe("");
    expect(new URL(href).hash).toBe("");
    expect(mail).not.toHaveAttribute("target");
    expect(screen.getByText("902-555-0101")).toBeInTheDocument();
    expect(screen.getByText("Halifax, NS")).toBeInTheDocument();

    expect(screen.getByText("2 cases")).toBeInTheDocument();
    const chips = screen.getByRole("list", { name: "Cases by status" });
    expect(
      within(chips)
        .getAllByRole("listitem")
        .map((c) => c.textContent),
    ).toEqual(["Review 1", "Closed 1"]);
    const caseButton = screen.getByRole("button", { name: /Visa renewal/ });
    expect(caseButton).toHaveTextContent(/Sam Lee · Consular officer · Opened /);
    await userEvent.setup().click(caseButton);
    await waitFor(() => expect(view.router.state.location.pathname).toBe("/dashboard/cases/c%2F9"));
  });

  it("with no linked cases shows the empty state and no chips, whatever the list holds", async () => {
    start(`/dashboard/contacts/${encodeURIComponent(ODD_ID)}`, {
      [`GET ${ODD_ID_PATH}`]: () => ({ json: detailOf({ caseCount: 0 }) }),
    });
    expect(
      await screen.findByText("Not linked to any cases yet", undefined, { timeout: 10000 }),
    ).toBeInTheDocument();
    expect(screen.getByText("Cases", { selector: ".contact-box-count" })).toBeInTheDocument();
    expect(screen.queryByRole("list", { name: "Cases by status" })).toBeNull();
  });

  it.each<[string, FakeReply, string]>([
    ["a missing contact", { status: 404 }, "this contact isn't available"],
    ["a failure", { status: 500 }, "Couldn't load this contact"],
    ["an answer without a contact", { json: { cases: [] } }, "Couldn't load this contact"],
  ])("%s shows the route's error view", async (_, reply, title) => {
    start(`/dashboard/contacts/${encodeURIComponent(ODD_ID)}`, {
      [`GET ${ODD_ID_PATH}`]: () => reply,
    });
    expect(await screen.findByText(title, undefined, { timeout: 10000 })).toBeInTheDocument();
  });
});

describe("the contact dialog", () => {
  it("creates a contact with the name as typed, then shows its page", async () => {
    const user = userEvent.setup();
    const view = start(LIST, {
      "POST /api/crm/contacts": () => ({ status: 201, json: { id: ODD_ID } }),
    });
    await screen.findByRole("list", { name: "Contacts" }, { timeout: 10000 });
    await user.click(screen.getByRole("button", { name: "New contact" }));
    const dialog = screen.getByRole("dialog", { name: "New contact" });
    const save = within(dialog).getByRole("button", { name: "Save" });
    expect(within(dialog).getByRole("combobox", { name: "Type" })).toHaveValue("government_office");
    await user.type(within(dialog).getByRole("textbox", { name: "Name" }), "   ");
    expect(save).toBeDisabled();
    await user.type(within(dialog).getByRole("textbox", { name: "Name" }), "Ana ");
    await user.selectOptions(within(dialog).getByRole("combobox", { name: "Type" }), "individual");
    await user.type(within(dialog).getByRole("textbox", { name: "Email" }), "ana@example.ca");
    await user.click(save);

    await view.settledAt("/dashboard/contacts/k%2F1%20%23a%3Fb");
    expect(await screen.findByRole("heading", { name: "Ana Ruiz" })).toBeInTheDocument();
    expect(screen.queryByRole("dialog")).toBeNull();
    const [post] = requestsTo("POST /api/crm/contacts");
    expect(post.json()).toMatchObject({
      kind: "individual",
      name: "   Ana ",
      email: "ana@example.ca",
      title: "",
      notes: "",
    });
    expect(post.query.get("organizationId")).toBe("org-north");
  });

  it("keeps the form when offline or refused, and a later save clears the message", async () => {
    const user = userEvent.setup();
    let reply: FakeReply | "offline" = "offline";
    start(LIST, { "POST /api/crm/contacts": () => reply });
    await screen.findByRole("list", { name: "Contacts" }, { timeout: 10000 });
    await user.click(screen.getByRole("button", { name: "New contact" }));
    const dialog = screen.getByRole("dialog", { name: "New contact" });
    await user.type(within(dialog).getByRole("textbox", { name: "Name" }), "Ana");

    setBrowserOnline(false);
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    expect(await within(dialog).findByRole("status")).toHaveTextContent("You're offline");

    setBrowserOnline(true);
    reply = { status: 403 };
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    expect(await within(dialog).findByRole("alert")).toHaveTextContent(
      "Couldn't save this contact.",
    );
    expect(within(dialog).getByRole("textbox", { name: "Name" })).toHaveValue("Ana");

    reply = { status: 201, json: { id: "k3" } };
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("counts a 2xx without JSON as saved: a create closes and refreshes the list", async () => {
    const user = userEvent.setup();
    const view = start(LIST, {
      "POST /api/crm/contacts": () => ({ status: 201, text: "Created" }),
    });
    await screen.findByRole("list", { name: "Contacts" }, { timeout: 10000 });
    await user.click(screen.getByRole("button", { name: "New contact" }));
    const dialog = screen.getByRole("dialog", { name: "New contact" });
    await user.type(within(dialog).getByRole("textbox", { name: "Name" }), "Ana");
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    await waitFor(() => expect(requestsTo("GET /api/crm/contacts")).toHaveLength(2));
    expect(view.location()).toBe(LIST);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("edits the open contact, and a 2xx without JSON reloads it in place", async () => {
    const user = userEvent.setup();
    let name = "Ana Ruiz";
    const view = start(`/dashboard/contacts/${encodeURIComponent(ODD_ID)}`, {
      [`GET ${ODD_ID_PATH}`]: () => ({
        json: detailOf({ contact: { ...detailOf().contact, name } }),
      }),
      [`PATCH ${ODD_ID_PATH}`]: (req) => {
        name = String(req.json()?.name);
        return { status: 200, text: "" };
      },
    });
    await screen.findByRole("heading", { name: "Ana Ruiz" }, { timeout: 10000 });
    await user.click(screen.getByRole("button", { name: "Edit" }));
    const dialog = screen.getByRole("dialog", { name: "Edit contact" });
    const field = within(dialog).getByRole("textbox", { name: "Name" });
    expect(field).toHaveValue("Ana Ruiz");
    expect(within(dialog).getByRole("textbox", { name: "City" })).toHaveValue("Halifax");
    expect(within(dialog).getByRole("textbox", { name: "Title" })).toHaveValue("");
    await user.clear(field);
    await user.type(field, "Ana Ruiz-Lee");
    await user.click(within(dialog).getByRole("button", { name: "Save" }));

    expect(await screen.findByRole("heading", { name: "Ana Ruiz-Lee" })).toBeInTheDocument();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(view.location()).toBe("/dashboard/contacts/k%2F1%20%23a%3Fb");
    expect(requestsTo(`PATCH ${ODD_ID_PATH}`)[0].json()).toMatchObject({
      kind: "embassy",
      name: "Ana Ruiz-Lee",
      phone: "902-555-0101",
      website: "",
    });
  });
});
