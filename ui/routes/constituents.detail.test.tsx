import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setActiveOrgId } from "../lib/activeOrg";
import { runCommand } from "../lib/commands";
import { installFakeShell, type FakeHandler, type FakeShell } from "../test/fakeShell";
import * as detail from "./constituents.detail";

const ID = "p/1";
const BASE = "/api/crm/constituents/p%2F1";
let shell: FakeShell;
let handlers: Record<string, FakeHandler>;

const recordBody = {
  constituent: {
    id: ID,
    firstName: "Ana",
    lastName: "Ruiz",
    email: "ana@example.test",
    phone: "613-555-0101",
    city: "Hull",
    province: "QC",
    postalCode: "J8X 1A1",
  },
  cases: [
    {
      id: "c1",
      title: "Passport renewal",
      reference: "P-0001",
      status: "send_update",
      contactMethod: "email",
      assignedToName: "Jo Park",
      openedAt: "2026-03-01T10:00:00Z",
    },
    {
      id: "c2",
      title: "Benefit clawback",
      reference: "P-0002",
      status: "closed",
      contactMethod: "walk_in",
      openedAt: "2026-02-01T10:00:00Z",
    },
  ],
};

function fullHandlers(): Record<string, FakeHandler> {
  return {
    [`GET ${BASE}`]: () => ({ json: recordBody }),
    [`GET ${BASE}/profile`]: () => ({
      json: {
        profile: {
          riding: "Gatineau",
          preferredContact: "text message",
          language: "French",
          consentOnFile: true,
          labels: ["Housing/Repairs"],
        },
      },
    }),
    [`GET ${BASE}/activity`]: () => ({
      json: {
        items: [
          {
            id: "a1",
            kind: "call",
            at: "2026-03-02T10:00:00Z",
            caseId: "c1",
            title: "Passport renewal",
            body: "Called the passport office",
            actor: "Jo Park",
            counterparty: "Passport Office",
          },
          {
            id: "a2",
            kind: "case",
            at: "2026-02-01T10:00:00Z",
            caseId: "c2",
            title: "Benefit clawback",
          },
        ],
      },
    }),
    [`GET ${BASE}/documents`]: () => ({
      json: [
        { id: "d1", filename: "old.pdf", createdAt: "2025-01-01T00:00:00Z" },
        { id: "d2", name: "undated.pdf" },
        {
          id: "d3",
          filename: "new.pdf",
          caseReference: "P-0001",
          createdAt: "2026-03-01T00:00:00Z",
        },
      ],
    }),
    [`GET ${BASE}/appointments`]: () => ({
      json: {
        appointments: [
          {
            id: "m1",
            at: "2099-05-01T14:30:00Z",
            withName: "Jo Park",
            summary: "Bring passport photos",
          },
        ],
      },
    }),
    [`GET ${BASE}/audit`]: () => ({
      json: {
        entries: [
          {
            id: "u1",
            at: "2026-01-01T10:00:00Z",
            field: "postalCode",
            actor: "Jo Park",
            action: "update",
            oldValue: null,
            newValue: "J8X 1A1",
          },
          {
            id: "u2",
            at: "2026-02-01T10:00:00Z",
            field: "home_phone_2",
            actor: "Jo Park",
            action: "update",
            oldValue: "1",
            newValue: "2",
          },
          {
            id: "u3",
            at: "2026-03-01T10:00:00Z",
            field: "preferred_contact",
            action: "update",
            oldValue: "walk_in",
            newValue: "ana.ruiz@example.test",
          },
        ],
      },
    }),
    "POST /api/crm/cases/suggestions": () => ({ json: { similarCases: [] } }),
    "GET /api/crm/members": () => ({ json: [] }),
    "GET /api/crm/constituents": () => ({ json: [] }),
  };
}

function renderRecord(query = "") {
  shell = installFakeShell(handlers);
  const router = createMemoryRouter(
    [
      {
        path: "/dashboard/constituents/:constituentId",
        loader: detail.loader,
        Component: detail.Component,
        ErrorBoundary: detail.ErrorBoundary,
      },
      { path: "/dashboard/cases/:caseId", element: <p>Case page</p> },
      { path: "/login", element: <p>Sign in</p> },
    ],
    { initialEntries: [`/dashboard/constituents/${encodeURIComponent(ID)}${query}`] },
  );
  render(<RouterProvider router={router} />);
  const where = () => router.state.location.pathname + router.state.location.search;
  return { router, where };
}

const heading = () =>
  screen.findByRole("heading", { level: 1, name: "Ana Ruiz" }, { timeout: 4000 });
const tab = (name: RegExp | string) => screen.getByRole("tab", { name });

beforeEach(() => {
  setActiveOrgId("org-1");
  handlers = fullHandlers();
});
afterEach(() => {
  shell.uninstall();
  window.sessionStorage.clear();
});

describe("the record page", () => {
  it("shows the person, the tabs with counts and the side column, with the id encoded in every request", async () => {
    renderRecord();
    await heading();
    await screen.findByText(
      "613-555-0101 · ana@example.test · Hull QC, J8X 1A1 · Prefers text message · French",
    );
    expect(
      within(screen.getByRole("navigation", { name: "Breadcrumb" })).getByText("Gatineau"),
    ).toBeInTheDocument();
    await waitFor(() => expect(tab("Documents 3")).toBeInTheDocument());
    expect(tab("Cases 2")).toHaveAttribute("aria-selected", "true");
    expect(tab("Appointments 1")).toBeInTheDocument();
    expect(screen.getByText("Yes")).toBeInTheDocument();
    expect(screen.getByText(/Bring passport photos/)).toBeInTheDocument();
    expect(document.title).toBe("Ana Ruiz — Pellam");
    const paths = shell.requests
      .filter((r) => r.pathname.startsWith("/api/crm/constituents/"))
      .map((r) => r.pathname);
    expect(new Set(paths)).toEqual(
      new Set(
        ["", "/profile", "/activity", "/documents", "/appointments", "/audit"].map(
          (rest) => `${BASE}${rest}`,
        ),
      ),
    );
  });

  it.each([
    ["?tab=documents", "Documents 3"],
    ["?tab=notes", "Cases 2"],
    ["", "Cases 2"],
    ["?tab=audit", "Audit log"],
  ])("the address %j opens the %s tab", async (query, name) => {
    renderRecord(query);
    await heading();
    await waitFor(() => expect(tab(name)).toHaveAttribute("aria-selected", "true"));
  });

  it("keeps the chosen tab in the address, replacing it, and drops it for Cases", async () => {
    const { where, router } = renderRecord("?tab=documents");
    await heading();
    await userEvent.click(tab(/^Audit log/));
    expect(where()).toBe(`/dashboard/constituents/p%2F1?tab=audit`);
    expect(router.state.historyAction).toBe("REPLACE");
    await screen.findByText("Changes to this record");
    await userEvent.click(tab(/^Cases/));
    expect(where()).toBe(`/dashboard/constituents/p%2F1`);
  });

  it("lists documents newest first with an undated one last", async () => {
    renderRecord("?tab=documents");
    const section = (await screen.findByRole("heading", { name: "Documents" })).parentElement!;
    const list = within(section).getByRole("list");
    expect(
      within(list)
        .getAllByRole("listitem")
        .map((li) => li.textContent),
    ).toEqual([
      expect.stringContaining("new.pdf"),
      expect.stringContaining("old.pdf"),
      "undated.pdf",
    ]);
  });

  it("labels audit fields, shows contact methods by label, and sorts newest first", async () => {
    renderRecord("?tab=audit");
    const table = await screen.findByRole("table", { name: "Changes to this record" });
    const rows = within(table).getAllByRole("row").slice(1);
    expect(rows.map((r) => within(r).getAllByRole("cell")[3].textContent)).toEqual([
      "Preferred contact",
      "home phone 2",
      "Postal code",
    ]);
    expect(within(rows[0]).getAllByRole("cell")[1].textContent).toContain("Staff");
    expect(within(rows[0]).getAllByRole("cell")[4].textContent).toBe("Walk-in");
    expect(within(rows[0]).getAllByRole("cell")[5].innerHTML).toBe("ana.ruiz<wbr>@example.test");
    expect(within(rows[2]).getAllByRole("cell")[4].textContent).toBe("—");
  });

  it.each([
    ["overview", "activity", "Nothing on file yet", "Couldn't load this record"],
    ["activity", "activity", "No activity yet", "Couldn't load activity"],
    ["documents", "documents", "No documents", "Couldn't load documents"],
    ["appointments", "appointments", "No appointments", "Couldn't load appointments"],
    ["audit", "audit", "No audit entries", "Couldn't load the audit log"],
  ])("the %s tab shows its empty and failed states", async (tabId, endpoint, empty, failed) => {
    handlers[`GET ${BASE}`] = () => ({ json: { ...recordBody, cases: [] } });
    handlers[`GET ${BASE}/${endpoint}`] = () => ({ json: [] });
    renderRecord(`?tab=${tabId}`);
    await screen.findByText(empty, {}, { timeout: 4000 });
    shell.uninstall();
    document.body.innerHTML = "";
    handlers[`GET ${BASE}/${endpoint}`] = () => ({ status: 500 });
    renderRecord(`?tab=${tabId}`);
    const alerts = await screen.findAllByText(failed, {}, { timeout: 4000 });
    expect(alerts.length).toBeGreaterThan(0);
  });

  it("the cases tab says so when there are none", async () => {
    handlers[`GET ${BASE}`] = () => ({ json: { ...recordBody, cases: [] } });
    renderRecord();
    await screen.findByText("No cases");
    expect(screen.getByText("Select a case to see similar files.")).toBeInTheDocument();
  });

  it("on the overview, a failed activity under known cases shows the tiles and the failure", async () => {
    handlers[`GET ${BASE}/activity`] = () => ({ status: 500 });
    renderRecord("?tab=overview");
    await screen.findByText("Couldn't load activity");
    expect(screen.getByText("Total").nextSibling?.textContent).toBe("2");
    expect(screen.getByText("Closed").nextSibling?.textContent).toBe("1");
  });

  it("shows no details on file while the header still has phone and e-mail", async () => {
    handlers[`GET ${BASE}/profile`] = () => ({ json: { consentAt: "2026-01-01" } });
    renderRecord();
    await screen.findByText("No details on file");
    expect(
      screen.getByText("613-555-0101 · ana@example.test · Hull QC, J8X 1A1"),
    ).toBeInTheDocument();
  });

  it("moves through cases with the arrow commands, shows the case's timeline and opens it", async () => {
    const { where } = renderRecord();
    await heading();
    await screen.findByText("P-0001 · Timeline");
    await screen.findByText(/Called the passport office/);
    act(() => void runCommand("move-up"));
    expect(screen.getByText("P-0001 · Timeline")).toBeInTheDocument();
    act(() => void runCommand("move-down"));
    act(() => void runCommand("move-down"));
    expect(screen.getByText("P-0002 · Timeline")).toBeInTheDocument();
    expect(screen.getByText("Benefit clawback", { selector: "td" }).closest("tr")).toHaveAttribute(
      "aria-current",
      "true",
    );
    await userEvent.click(screen.getByText("Passport renewal", { selector: "td" }));
    expect(screen.getByText("P-0001 · Timeline")).toBeInTheDocument();
    act(() => void runCommand("open"));
    await screen.findByText("Case page");
    expect(where()).toBe("/dashboard/cases/c1");
  });

  it("hands the e-mail to the mail handler as an encoded mailto link, and B opens appointments", async () => {
    handlers[`GET ${BASE}`] = () => ({
      json: {
        ...recordBody,
        constituent: { ...recordBody.constituent, email: "ana?cc=x@evil.test#b@example.test" },
      },
    });
    const { where } = renderRecord();
    await heading();
    const opened: string[] = [];
    const onClick = (event: MouseEvent) => {
      const target = event.target as HTMLAnchorElement;
      if (target.href?.startsWith("mailto:")) {
        opened.push(target.getAttribute("href") ?? "");
        event.preventDefault();
      }
    };
    document.addEventListener("click", onClick);
    await userEvent.click(screen.getByRole("button", { name: /^Email/ }));
    act(() => void runCommand("email"));
    document.removeEventListener("click", onClick);
    expect(opened).toEqual([
      "mailto:ana%3Fcc%3Dx%40evil.test%23b@example.test",
      "mailto:ana%3Fcc%3Dx%40evil.test%23b@example.test",
    ]);
    expect(where()).toBe("/dashboard/constituents/p%2F1");
    act(() => void runCommand("book-visit"));
    await waitFor(() => expect(where()).toBe("/dashboard/constituents/p%2F1?tab=appointments"));
  });

  it("offers no e-mail for a person without one", async () => {
    handlers[`GET ${BASE}`] = () => ({
      json: { ...recordBody, constituent: { ...recordBody.constituent, email: null } },
    });
    renderRecord();
    await heading();
    expect(screen.getByRole("button", { name: /^Email/ })).toBeDisabled();
    expect(runCommand("email")).toBe(false);
  });

  it("starts a new case with the person already chosen", async () => {
    renderRecord();
    await heading();
    await userEvent.click(screen.getByRole("button", { name: /New case/ }));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).getByText(/^Ana Ruiz · Hull, QC/)).toBeInTheDocument();
  });

  it.each([
    [404, "This constituent isn't available"],
    [500, "Couldn't load this constituent"],
  ])("a record answered %d shows %j with a retry", async (status, title) => {
    let fail = true;
    handlers[`GET ${BASE}`] = () => (fail ? { status } : { json: recordBody });
    renderRecord();
    await screen.findByText(title, {}, { timeout: 4000 });
    fail = false;
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    await heading();
  });

  it("a refused session in a tab load goes to sign-in", async () => {
    handlers[`GET ${BASE}/audit`] = () => ({ status: 403 });
    const { where } = renderRecord();
    await screen.findByText("Sign in", {}, { timeout: 4000 });
    expect(where()).toBe("/login");
  });
});
