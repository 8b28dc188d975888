import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runCommand } from "../../lib/commands";
import { resetCaseBrowser, updateCaseBrowser } from "../../lib/inbox";
import { endSession, WorkspaceContext, type WorkspaceContextValue } from "../../lib/workspace";
import { CaseWorkspace } from "../../routes/dashboard.home";
import {
  installFakeShell,
  setBrowserOnline,
  type FakeHandler,
  type FakeShell,
} from "../../test/fakeShell";
import { demoOrganizations, demoUser } from "../../test/workspaceFixture";
import { CommandHost } from "../CommandHost";

const workspace: WorkspaceContextValue = {
  user: demoUser,
  organizations: demoOrganizations,
  activeOrgId: "org-north",
  summary: null,
  switchOrg: async () => true,
};

const boardCases = [
  {
    id: "a",
    reference: "P-AAA",
    title: "Passport renewal",
    status: "need_more_info",
    openedAt: "2025-03-03T00:00:00Z",
  },
  {
    id: "b",
    reference: "P-BBB",
    title: "Benefit clawback",
    status: "call",
    openedAt: "2025-03-02T00:00:00Z",
    assignedToUserId: "u1",
    assignedToName: "Dana Whitfield",
  },
].map((item) => ({
  priority: "normal",
  contactMethod: "phone",
  constituentFirstName: "Sam",
  constituentLastName: "Lee",
  ...item,
}));

let shell: FakeShell;
let threads: Record<string, { notes: unknown[]; interactions: unknown[] }>;

function install(overrides: Record<string, FakeHandler> = {}) {
  shell = installFakeShell({
    "GET /api/crm/cases": () => ({ json: boardCases }),
    "GET /api/crm/cases/a": () => ({
      json: {
        case: { ...boardCases[0], constituentCity: "Ottawa", constituentProvince: "ON" },
        ...threads.a,
      },
    }),
    "GET /api/crm/cases/b": () => ({ json: { case: boardCases[1], ...threads.b } }),
    "POST /api/crm/cases/suggestions": () => ({ json: { similarCases: [] } }),
    "GET /api/crm/members": () => ({
      json: [
        { id: "u1", name: "Dana Whitfield" },
        { id: "u2", name: "Sam Okafor" },
      ],
    }),
    "POST /api/crm/cases/a/notes": (req) => ({
      status: 201,
      json: {
        id: "n-new",
        body: req.json()?.body,
        createdByName: "Dana Whitfield",
        createdAt: new Date().toISOString(),
      },
    }),
    "POST /api/crm/cases/a/interactions": () => ({ status: 201, json: {} }),
    "PATCH /api/crm/cases/a": () => ({ json: {} }),
    "GET /api/crm/templates": () => ({
      json: [
        { id: "t1", name: "Agency follow-up", body: "Dear {first_name}, we wrote to {agency}." },
      ],
    }),
    "POST /api/auth/sign-out": () => ({ json: { ok: true } }),
    ...overrides,
  });
}

function renderBoard() {
  const router = createMemoryRouter(
    [
      {
        path: "/dashboard",
        element: (
          <>
            <CommandHost />
            <CaseWorkspace />
          </>
        ),
      },
      { path: "/dashboard/cases", element: <p>Case list</p> },
      { path: "/dashboard/cases/:id", element: <p>Case page</p> },
      { path: "/dashboard/templates", element: <p>Templates screen</p> },
      { path: "/login", element: <p>Sign-in page</p> },
    ],
    { initialEntries: ["/dashboard"] },
  );
  render(
    <WorkspaceContext.Provider value={workspace}>
      <RouterProvider router={router} />
    </WorkspaceContext.Provider>,
  );
  return router;
}

const peek = () => screen.getByRole("complementary", { name: "Case peek" });
const card = (title: string) => screen.getByRole("button", { name: new RegExp(title) });
/** The footer's send button (the Log call mode button beside it has the same name). */
const sendButton = (name: string) =>
  within(peek())
    .getAllByRole("button", { name })
    .find((button) => !button.hasAttribute("aria-keyshortcuts"))!;
const press = (key: string) => userEvent.keyboard(key);
const posts = (path: string) => shell.requests.filter((r) => r.key === `POST ${path}`);

/** The board with the peek open on case `a` and its thread loaded. */
async function openPeek() {
  const router = renderBoard();
  await within(await screen.findByRole("complementary", { name: "Case peek" })).findByRole(
    "heading",
    { name: "Latest" },
  );
  return router;
}

beforeEach(() => {
  resetCaseBrowser();
  updateCaseBrowser({ layout: "board", view: "all_open" });
  threads = { a: { notes: [], interactions: [] }, b: { notes: [], interactions: [] } };
  install();
});
afterEach(() => {
  shell.uninstall();
  setBrowserOnline(true);
  sessionStorage.clear();
  vi.useRealTimers();
});

describe("the peek beside the board", () => {
  it("shows the selected case, outlines its card and closes on Escape until the card is clicked", async () => {
    await openPeek();
    const pane = peek();
    expect(within(pane).getByText("P-AAA")).toBeInTheDocument();
    expect(within(pane).getByRole("heading", { name: "Passport renewal" })).toBeInTheDocument();
    expect(within(pane).getByText(/Sam Lee · Ottawa, ON ·/)).toHaveTextContent("Phone");
    expect(within(pane).getByText("No notes or logged calls yet")).toBeInTheDocument();
    expect(card("Passport renewal")).toHaveAttribute("data-peeked");

    await press("{Escape}");
    expect(screen.queryByRole("complementary", { name: "Case peek" })).toBeNull();
    expect(card("Passport renewal")).not.toHaveAttribute("data-peeked");
    expect(card("Passport renewal")).toHaveAttribute("aria-pressed", "true");

    await userEvent.click(card("Passport renewal"));
    expect(await screen.findByRole("complementary", { name: "Case peek" })).toBeInTheDocument();
  });

  it("lists the three newest notes and calls with their age", async () => {
    const ago = (seconds: number) => new Date(Date.now() - seconds * 1000).toISOString();
    threads.a = {
      notes: [
        { id: "n1", body: "x", createdByName: "Dana Whitfield", createdAt: ago(20) },
        { id: "n2", body: "x", createdByName: "Old Hand", createdAt: ago(36 * 3600) },
      ],
      interactions: [
        {
          id: "c1",
          type: "phone_call",
          body: "x",
          staffName: "Sam Okafor",
          externalContactName: "Hydro desk",
          occurredAt: ago(90),
        },
        {
          id: "c2",
          type: "phone_call",
          body: "x",
          staffName: "Lee Park",
          occurredAt: ago(30 * 3600),
        },
        { id: "e1", type: "email", body: "x", staffName: "Mail Room", occurredAt: ago(5) },
      ],
    };
    await openPeek();
    const items = within(within(peek()).getByRole("region", { name: "Latest" })).getAllByRole(
      "listitem",
    );
    expect(items.map((item) => item.textContent)).toEqual([
      "Dana Whitfield added a note · just now",
      "Sam Okafor logged a call with Hydro desk · 2m ago",
      "Lee Park logged a call · yesterday",
    ]);
  });

  it("sends a refused session to sign-in", async () => {
    install({ "GET /api/crm/cases/a": () => ({ status: 401 }) });
    const router = renderBoard();
    await waitFor(() => expect(router.state.location.pathname).toBe("/login"));
  });
});

describe("sending from the peek", () => {
  it("saves a note with Mod+Enter, shows it under Latest and closes the composer", async () => {
    await openPeek();
    await press("n");
    const text = within(peek()).getByRole("textbox", { name: "Internal note" });
    await waitFor(() => expect(text).toHaveFocus());
    await userEvent.type(text, "  Called the passport office  ");
    await press("{Control>}{Enter}{/Control}");
    await waitFor(() => expect(posts("/api/crm/cases/a/notes")).toHaveLength(1));
    expect(posts("/api/crm/cases/a/notes")[0].json()).toEqual({
      body: "Called the passport office",
      isPrivate: true,
    });
    expect(await within(peek()).findByText("Dana Whitfield added a note")).toBeInTheDocument();
    expect(within(peek()).queryByRole("textbox", { name: "Internal note" })).toBeNull();
  });

  it("keeps a note with an unfilled merge field from being sent", async () => {
    await openPeek();
    await userEvent.click(within(peek()).getByRole("button", { name: /^Note/ }));
    fireEvent.change(within(peek()).getByRole("textbox", { name: "Internal note" }), {
      target: { value: "We wrote to {agency}" },
    });
    expect(within(peek()).getByRole("button", { name: "Save note" })).toBeDisabled();
    act(() => void runCommand("send"));
    expect(posts("/api/crm/cases/a/notes")).toHaveLength(0);
  });

  it("fills a template's known fields and blocks the reply until the rest are filled; a reply is never sent", async () => {
    await openPeek();
    await press("r");
    const text = within(peek()).getByRole("textbox", { name: "Reply message" });
    await waitFor(() => expect(text).toHaveFocus());
    await userEvent.type(text, "/");
    await userEvent.click(await screen.findByRole("option", { name: /Agency follow-up/ }));
    await waitFor(() => expect(text).toHaveValue("Dear Sam, we wrote to {agency}."));
    expect(within(peek()).getByRole("button", { name: "Send" })).toBeDisabled();

    fireEvent.change(text, { target: { value: "Dear Sam, we wrote to the passport office." } });
    await userEvent.click(within(peek()).getByRole("button", { name: "Send" }));
    expect(within(peek()).getByRole("alert")).toHaveTextContent(
      "Reply by email is not available yet. It ships with Microsoft 365 mail.",
    );
    expect(
      shell.requests.filter(
        (r) => r.method === "POST" && r.pathname.startsWith("/api/crm/cases/a/"),
      ),
    ).toHaveLength(0);

    // The draft survives a trip to the status menu and back.
    await userEvent.click(document.body);
    await press("s");
    expect(within(peek()).getByRole("group", { name: "Set status" })).toBeInTheDocument();
    await press("r");
    expect(within(peek()).getByRole("textbox", { name: "Reply message" })).toHaveValue(
      "Dear Sam, we wrote to the passport office.",
    );
  });

  it("logs a call with the constituent as the default counterpart and leaves a blank one out", async () => {
    await openPeek();
    await press("l");
    const callWith = within(peek()).getByRole("textbox", { name: "Call with" });
    expect(callWith).toHaveValue("Sam Lee");
    await userEvent.type(
      within(peek()).getByRole("textbox", { name: "Call description" }),
      "Left a message",
    );
    await userEvent.click(sendButton("Log call"));
    await waitFor(() => expect(posts("/api/crm/cases/a/interactions")).toHaveLength(1));
    expect(posts("/api/crm/cases/a/interactions")[0].json()).toEqual({
      type: "phone_call",
      body: "Left a message",
      externalContactName: "Sam Lee",
    });

    await press("l");
    await userEvent.clear(within(peek()).getByRole("textbox", { name: "Call with" }));
    await userEvent.type(
      within(peek()).getByRole("textbox", { name: "Call description" }),
      "Voicemail",
    );
    await userEvent.click(sendButton("Log call"));
    await waitFor(() => expect(posts("/api/crm/cases/a/interactions")).toHaveLength(2));
    expect(posts("/api/crm/cases/a/interactions")[1].json()).toEqual({
      type: "phone_call",
      body: "Voicemail",
    });
  });

  it.each([
    ["online", true, "Couldn't save. Your draft is still here."],
    ["offline", false, "You're offline"],
  ])("keeps the draft when a save fails %s", async (_name, online, message) => {
    install({ "POST /api/crm/cases/a/notes": () => (online ? { status: 500 } : "offline") });
    await openPeek();
    await press("n");
    await userEvent.type(within(peek()).getByRole("textbox", { name: "Internal note" }), "Later");
    if (!online) setBrowserOnline(false);
    await userEvent.click(within(peek()).getByRole("button", { name: "Save note" }));
    expect(await within(peek()).findByRole("alert")).toHaveTextContent(message);
    expect(within(peek()).getByRole("textbox", { name: "Internal note" })).toHaveValue("Later");
  });
});

describe("assigning from the peek", () => {
  it("starts on the current assignee and shows the new one on the card at once", async () => {
    updateCaseBrowser({ selectedCaseId: "b" });
    install({ "PATCH /api/crm/cases/b": () => ({ json: {} }) });
    await openPeek();
    await press("a");
    const select = await within(peek()).findByRole("combobox", { name: "Assign case to" });
    expect(select).toHaveValue("u1");

    await userEvent.selectOptions(select, "Sam Okafor");
    await waitFor(() =>
      expect(within(card("Benefit clawback")).getByTitle("Sam Okafor")).toHaveTextContent("SO"),
    );
    expect(shell.requests.find((r) => r.key === "PATCH /api/crm/cases/b")?.json()).toEqual({
      assignedToUserId: "u2",
    });
    expect(within(peek()).queryByRole("combobox")).toBeNull();

    await press("a");
    expect(await within(peek()).findByRole("combobox", { name: "Assign case to" })).toHaveValue(
      "u2",
    );
    await userEvent.selectOptions(within(peek()).getByRole("combobox"), "Unassigned");
    await waitFor(() =>
      expect(within(card("Benefit clawback")).getByText("Unassigned")).toBeInTheDocument(),
    );
  });

  it("says so in the footer when the assignment fails and keeps the card as it was", async () => {
    install({ "PATCH /api/crm/cases/a": () => ({ status: 500 }) });
    await openPeek();
    await press("a");
    await userEvent.selectOptions(
      await within(peek()).findByRole("combobox", { name: "Assign case to" }),
      "Sam Okafor",
    );
    expect(await within(peek()).findByRole("alert")).toHaveTextContent(
      "Couldn't assign this case.",
    );
    expect(within(card("Passport renewal")).getByText("Unassigned")).toBeInTheDocument();
  });

  it("offers a retry when the staff list fails", async () => {
    let fail = true;
    install({
      "GET /api/crm/members": () =>
        fail ? { status: 500 } : { json: [{ id: "u2", name: "Sam Okafor" }] },
    });
    await openPeek();
    await press("a");
    expect(await within(peek()).findByText("Couldn't load staff")).toBeInTheDocument();
    fail = false;
    await userEvent.click(within(peek()).getByRole("button", { name: "Try again" }));
    expect(await within(peek()).findByRole("combobox", { name: "Assign case to" })).toHaveValue("");
  });
});

describe("drafts while the selection moves", () => {
  it("keeps each case's draft across J and K and a click, and forgets them all on sign-out", async () => {
    await openPeek();
    await press("n");
    await userEvent.type(
      within(peek()).getByRole("textbox", { name: "Internal note" }),
      "Half-written note",
    );
    await userEvent.click(document.body);

    await press("j");
    await waitFor(() => expect(within(peek()).getByText("P-BBB")).toBeInTheDocument());
    expect(within(peek()).queryByRole("textbox", { name: "Internal note" })).toBeNull();
    await press("r");
    await userEvent.type(
      within(peek()).getByRole("textbox", { name: "Reply message" }),
      "Dear Sam",
    );
    await userEvent.click(document.body);

    await press("k");
    await waitFor(() => expect(within(peek()).getByText("P-AAA")).toBeInTheDocument());
    expect(within(peek()).getByRole("textbox", { name: "Internal note" })).toHaveValue(
      "Half-written note",
    );
    await userEvent.click(card("Benefit clawback"));
    expect(await within(peek()).findByRole("textbox", { name: "Reply message" })).toHaveValue(
      "Dear Sam",
    );

    await act(() => endSession(() => undefined));
    cleanup();
    updateCaseBrowser({ layout: "board", view: "all_open", selectedCaseId: "a" });
    await openPeek();
    expect(within(peek()).getByText("P-AAA")).toBeInTheDocument();
    expect(within(peek()).queryByRole("textbox", { name: "Internal note" })).toBeNull();
    await userEvent.click(card("Benefit clawback"));
    await waitFor(() => expect(within(peek()).getByText("P-BBB")).toBeInTheDocument());
    expect(within(peek()).queryByRole("textbox", { name: "Reply message" })).toBeNull();
  });
});

describe("commands", () => {
  it.each([
    ["/", "Templates screen"],
    ["{Enter}", "Case page"],
  ])("%s leaves the board", async (key, screenText) => {
    await openPeek();
    await userEvent.click(document.body);
    await press(key);
    expect(await screen.findByText(screenText)).toBeInTheDocument();
  });

  it("lets Escape close the template picker first, then the peek", async () => {
    await openPeek();
    await press("n");
    const text = within(peek()).getByRole("textbox", { name: "Internal note" });
    await waitFor(() => expect(text).toHaveFocus());
    await userEvent.type(text, "/");
    expect(await screen.findByRole("dialog", { name: "Reply templates" })).toBeInTheDocument();
    await press("{Escape}");
    expect(screen.queryByRole("dialog", { name: "Reply templates" })).toBeNull();
    expect(peek()).toBeInTheDocument();
    await userEvent.click(document.body);
    await press("{Escape}");
    expect(screen.queryByRole("complementary", { name: "Case peek" })).toBeNull();
  });
});
