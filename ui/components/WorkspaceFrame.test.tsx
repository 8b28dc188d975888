import { afterEach, describe, expect, it } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { renderApp } from "../test/renderApp";
import { demoUser, signedInHandlers } from "../test/workspaceFixture";
import { getCaseBrowser, updateCaseBrowser } from "../lib/inbox";

let shell: FakeShell;
afterEach(() => shell?.uninstall());

const storage = () => window.sessionStorage;

async function openFrame(path = "/dashboard/overview", overrides = {}) {
  shell = installFakeShell(signedInHandlers(overrides));
  const app = renderApp(path);
  await app.settledAt(path.split("?")[0]);
  await screen.findByRole("navigation", { name: "Office" });
  return app;
}

function nav() {
  return screen.getByRole("navigation", { name: "Office" });
}

function navButton(label: string) {
  return within(nav()).getByRole("button", { name: new RegExp(`^${label}`) });
}

describe("loading the frame", () => {
  it("chooses the first office, stores it, and shows its snapshot and counts", async () => {
    await openFrame();
    expect(storage().getItem("crm-active-org-id")).toBe("org-north");
    expect(screen.getByRole("button", { name: /North Riding/ })).toHaveTextContent("Admin");
    const snapshot = screen.getByRole("region", { name: "Queue snapshot" });
    expect(within(snapshot).getByText("Open files").nextSibling).toHaveTextContent("12");
    await waitFor(() => expect(navButton("My queue")).toHaveAccessibleName("My queue 5"));
    expect(navButton("All open")).toHaveAccessibleName("All open 12");
  });

  it("replaces a stored office the account no longer has by the first office", async () => {
    storage().setItem("crm-active-org-id", "org-gone");
    await openFrame();
    expect(storage().getItem("crm-active-org-id")).toBe("org-north");
  });

  it("keeps a stored second office across loads and shows its summary, with a dash for a missing count", async () => {
    storage().setItem("crm-active-org-id", "org-south");
    await openFrame();
    expect(screen.getByRole("button", { name: /South Riding/ })).toBeInTheDocument();
    const snapshot = screen.getByRole("region", { name: "Queue snapshot" });
    expect(within(snapshot).getByText("Urgent").nextSibling).toHaveTextContent("—");
    expect(within(snapshot).getByText("Done this month").nextSibling).toHaveTextContent("9");
    const bootstrap = shell.requests.filter((r) => r.pathname === "/api/crm/bootstrap");
    expect(bootstrap.map((r) => r.path)).toEqual(["/api/crm/bootstrap?organizationId=org-south"]);
  });

  it("shows the no-office state for an account with only the platform organisation", async () => {
    storage().setItem("crm-active-org-id", "org-admin");
    shell = installFakeShell(
      signedInHandlers({
        "GET /api/me": () => ({
          json: {
            user: demoUser,
            organizations: [
              { id: "org-admin", name: "Pellam Admin", slug: "admin", role: "platform_admin" },
            ],
          },
        }),
      }),
    );
    const app = renderApp("/dashboard");
    await app.settledAt("/dashboard");
    // The route is settled before React has drawn its lazily loaded screen.
    expect(await screen.findByText("This account has no riding office")).toBeInTheDocument();
    expect(
      screen.getByText(/^demo@pellam\.test isn't a member of a riding office/),
    ).toBeInTheDocument();
    expect(screen.queryByRole("navigation", { name: "Office" })).not.toBeInTheDocument();
    expect(storage().getItem("crm-active-org-id")).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Sign out" }));
    await app.settledAt("/login");
  });

  it.each([
    ["session missing", { "GET /api/auth/get-session": () => ({ json: null }) }],
    ["/api/me answering 401", { "GET /api/me": () => ({ status: 401 }) }],
    ["bootstrap answering 403", { "GET /api/crm/bootstrap": () => ({ status: 403 }) }],
  ])("goes to /login with the case data cleared on %s", async (_name, overrides) => {
    storage().setItem("pellam-case-audit", "{}");
    shell = installFakeShell(signedInHandlers(overrides));
    const app = renderApp("/dashboard/overview");
    await app.settledAt("/login");
    // The form stays even where the session request still reports a user.
    expect(
      await screen.findByRole("heading", { name: "Welcome back to Pellam" }),
    ).toBeInTheDocument();
    expect(storage().getItem("pellam-case-audit")).toBeNull();
  });

  it.each([
    [500, "Couldn't load the office", "Check the connection and try again."],
    [404, "the office isn't available", "It may have been removed, or the link is out of date."],
  ])("shows the frame's error view when /api/me answers %i", async (status, title, detail) => {
    shell = installFakeShell(signedInHandlers({ "GET /api/me": () => ({ status }) }));
    await renderApp("/dashboard/overview").settledAt("/dashboard/overview");
    expect(await screen.findByText(title)).toBeInTheDocument();
    expect(screen.getByText(detail)).toBeInTheDocument();
  });

  it("shows only the snapshot failure when the summary fails, and retries it", async () => {
    let fail = true;
    await openFrame("/dashboard/overview", {
      "GET /api/crm/bootstrap": () =>
        fail ? { status: 500 } : { json: { summary: { openCaseCount: 1 } } },
    });
    const snapshot = screen.getByRole("region", { name: "Queue snapshot" });
    expect(within(snapshot).getByText("Couldn't load the queue")).toBeInTheDocument();
    expect(navButton("Labels")).toBeInTheDocument();
    fail = false;
    await userEvent.click(within(snapshot).getByRole("button", { name: "Try again" }));
    await waitFor(() =>
      expect(within(snapshot).getByText("Open files").nextSibling).toHaveTextContent("1"),
    );
  });

  it("shows Couldn't load views when the counts fail, keeping the items", async () => {
    await openFrame("/dashboard/overview", { "GET /api/crm/inbox/views": () => ({ status: 500 }) });
    expect(await within(nav()).findByText("Couldn't load views")).toBeInTheDocument();
    expect(navButton("My queue")).toHaveAccessibleName("My queue");
  });
});

describe("sidebar navigation", () => {
  it.each([
    ["tags", ["Labels"]],
    ["people", ["Constituents"]],
    ["open cases", ["All open"]],
  ])("searching %j shows %j and hides the queue snapshot", async (query, labels) => {
    await openFrame();
    await userEvent.type(screen.getByRole("searchbox", { name: "Search navigation" }), query);
    const shown = within(nav())
      .getAllByRole("button")
      .map((b) => b.getAttribute("data-nav-id"));
    expect(shown.length).toBe(labels.length);
    for (const label of labels) expect(navButton(label)).toBeInTheDocument();
    expect(screen.queryByRole("region", { name: "Queue snapshot" })).not.toBeInTheDocument();
  });

  it("says No matching pages when nothing matches", async () => {
    await openFrame();
    await userEvent.type(screen.getByRole("searchbox", { name: "Search navigation" }), "zz");
    expect(within(nav()).getByText("No matching pages")).toBeInTheDocument();
    expect(
      within(nav()).getByText("Try a case queue, a record, or a workspace page."),
    ).toBeInTheDocument();
  });

  it.each([
    ["/dashboard/overview", "Dashboard"],
    ["/dashboard/constituents/p1", "Constituents"],
    ["/dashboard/settings/labels", "Labels"],
  ])("marks the current item on %s", async (path, label) => {
    await openFrame(path);
    const current = within(nav())
      .getAllByRole("button")
      .filter((b) => b.getAttribute("aria-current") === "page");
    expect(current).toEqual([navButton(label)]);
  });

  it("marks no queue item on a list filtered by contact method", async () => {
    await openFrame("/dashboard/cases?queue=open&contactMethod=email");
    const current = within(nav())
      .getAllByRole("button")
      .filter((b) => b.getAttribute("aria-current") === "page");
    expect(current).toEqual([]);
  });

  it("choosing a queue sets the case browser's view and opens its list", async () => {
    const app = await openFrame();
    await userEvent.click(navButton("Unassigned"));
    await waitFor(() => expect(app.location()).toBe("/dashboard/cases?queue=unassigned"));
    expect(getCaseBrowser().view).toBe("unassigned");
    expect(document.documentElement.dataset.nav).toBe("lateral");
  });
});

describe("office menu", () => {
  async function openMenu() {
    await userEvent.click(screen.getByRole("button", { name: /North Riding/ }));
    return screen.getByRole("menu", { name: "Tenants" });
  }

  it("lists the offices only, without shortcut hints", async () => {
    await openFrame();
    const menu = await openMenu();
    const items = within(menu).getAllByRole("menuitem");
    expect(items.map((i) => i.textContent)).toEqual(["NONorth Riding", "SOSouth Riding"]);
  });

  it("switches office: activates it, empties the cache, stores it and reloads for it", async () => {
    await openFrame();
    storage().setItem("pellam-case-status", "{}");
    const menu = await openMenu();
    await userEvent.click(within(menu).getByRole("menuitem", { name: /South Riding/ }));
    await waitFor(() =>
      expect(screen.getByRole("button", { name: /South Riding/ })).toBeInTheDocument(),
    );
    const activation = shell.requests.find(
      (r) => r.key === "POST /api/auth/organization/set-active",
    )!;
    expect(activation.json()).toEqual({ organizationId: "org-south" });
    expect(shell.commands.some((c) => c.command === "clear_api_cache")).toBe(true);
    expect(storage().getItem("crm-active-org-id")).toBe("org-south");
    expect(storage().getItem("pellam-case-status")).toBeNull();
    await waitFor(() =>
      expect(shell.requests.map((r) => r.path)).toContain(
        "/api/crm/bootstrap?organizationId=org-south",
      ),
    );
    await waitFor(() => expect(navButton("All open")).toHaveAccessibleName("All open 3"));
  });

  it.each([
    ["refused", () => ({ status: 403 })],
    ["unanswered", () => "offline" as const],
  ])("keeps the current office when the activation is %s", async (_name, handler) => {
    await openFrame("/dashboard/overview", { "POST /api/auth/organization/set-active": handler });
    storage().setItem("pellam-case-status", "{}");
    const menu = await openMenu();
    await userEvent.click(within(menu).getByRole("menuitem", { name: /South Riding/ }));
    expect(
      await screen.findByText("Couldn't switch to South Riding. Try again."),
    ).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /North Riding/ })).toBeInTheDocument();
    expect(storage().getItem("crm-active-org-id")).toBe("org-north");
    expect(storage().getItem("pellam-case-status")).toBe("{}");
    expect(shell.commands.some((c) => c.command === "clear_api_cache")).toBe(false);
  });

  it("re-activating the current office keeps the case data but still activates and reloads", async () => {
    await openFrame();
    storage().setItem("pellam-case-status", "{}");
    const before = shell.requests.filter((r) => r.pathname === "/api/me").length;
    const menu = await openMenu();
    await userEvent.click(within(menu).getByRole("menuitem", { name: /North Riding/ }));
    await waitFor(() =>
      expect(shell.requests.filter((r) => r.pathname === "/api/me").length).toBe(before + 1),
    );
    expect(shell.requests.some((r) => r.key === "POST /api/auth/organization/set-active")).toBe(
      true,
    );
    expect(shell.commands.some((c) => c.command === "clear_api_cache")).toBe(true);
    expect(storage().getItem("pellam-case-status")).toBe("{}");
  });
});

describe("account menu", () => {
  it("shows initials, name and e-mail, and opens the shortcut sheet", async () => {
    await openFrame();
    const account = screen.getByRole("button", { name: /Dana Whitfield/ });
    expect(account).toHaveTextContent("DW");
    let opened = 0;
    window.addEventListener("pellam-open-shortcuts", () => opened++, { once: true });
    await userEvent.click(account);
    await userEvent.click(screen.getByRole("menuitem", { name: "Keyboard shortcuts" }));
    expect(opened).toBe(1);
    expect(screen.queryByRole("menu", { name: "Account" })).not.toBeInTheDocument();
  });

  it.each([
    ["answers", () => ({ json: {} })],
    ["fails", () => "offline" as const],
  ])(
    "Log out ends on the sign-in form with the window's state forgotten when sign-out %s",
    async (name, handler) => {
      const app = await openFrame("/dashboard/overview", { "POST /api/auth/sign-out": handler });
      storage().setItem("pellam-case-status", "{}");
      storage().setItem("pellam-open-new-case", "1");
      storage().setItem("pellam-focus-case-search", "1");
      updateCaseBrowser({ search: "passport", selectedCaseId: "c1" });
      // A failed sign-out leaves the server's session in place.
      if (name === "answers") shell.on("GET /api/auth/get-session", () => ({ json: null }));
      await userEvent.click(screen.getByRole("button", { name: /Dana Whitfield/ }));
      await userEvent.click(screen.getByRole("menuitem", { name: "Log out" }));
      await app.settledAt("/login");
      expect(
        await screen.findByRole("heading", { name: "Welcome back to Pellam" }),
      ).toBeInTheDocument();
      for (const key of [
        "pellam-case-status",
        "pellam-open-new-case",
        "pellam-focus-case-search",
        "crm-active-org-id",
      ]) {
        expect(storage().getItem(key)).toBeNull();
      }
      expect(getCaseBrowser()).toMatchObject({ search: "", selectedCaseId: null });
      expect(shell.commands.some((c) => c.command === "clear_api_cache")).toBe(true);
      expect(app.router.state.historyAction).toBe("REPLACE");
    },
  );
});
