import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setActiveOrgId } from "../lib/activeOrg";
import { runCommand } from "../lib/commands";
import { installFakeShell, type FakeHandler, type FakeShell } from "../test/fakeShell";
import * as list from "./constituents";

let shell: FakeShell;
let total: number;
let people: Record<string, unknown>[];

function person(i: number): Record<string, unknown> {
  return {
    id: `p${i}`,
    firstName: `First${i}`,
    lastName: `Last${i}`,
    email: `p${i}@example.test`,
    city: i % 2 ? "Hull" : null,
    province: "QC",
    openCaseCount: i % 3,
    closedCaseCount: 0,
  };
}

/** The register endpoint over `people`, 25 to a page, filtered by a plain substring. */
const registerHandler: FakeHandler = (req) => {
  const search = (req.query.get("search") ?? "").toLowerCase();
  const matching = people.filter((p) => JSON.stringify(p).toLowerCase().includes(search));
  const page = Number(req.query.get("page"));
  const count = search ? matching.length : total;
  return {
    json: {
      data: matching.slice((page - 1) * 25, page * 25),
      total: count,
      pageCount: Math.max(1, Math.ceil(count / 25)),
    },
  };
};

function renderRegister(path: string, routes: Record<string, FakeHandler> = {}) {
  shell = installFakeShell({ "GET /api/crm/constituents/list": registerHandler, ...routes });
  const router = createMemoryRouter(
    [
      {
        path: "/dashboard/constituents",
        loader: list.loader,
        Component: list.Component,
        ErrorBoundary: list.ErrorBoundary,
        children: [{ path: ":constituentId", element: <p>Record page</p> }],
      },
      { path: "/dashboard", element: <p>Dashboard</p> },
      { path: "/login", element: <p>Sign in</p> },
    ],
    { initialEntries: [path] },
  );
  const replaces: string[] = [];
  router.subscribe((state) => {
    if (state.historyAction === "REPLACE") replaces.push(state.location.search);
  });
  render(<RouterProvider router={router} />);
  const where = () => router.state.location.pathname + router.state.location.search;
  return { router, where, replaces };
}

const listRequests = () =>
  shell.requests
    .filter((r) => r.key === "GET /api/crm/constituents/list")
    .map((r) => r.query.toString());
const rowButtons = () =>
  within(screen.getByRole("list", { name: "Constituents" })).getAllByRole("button");
const selectedName = () =>
  rowButtons()
    .find((b) => b.getAttribute("data-selected") === "true")
    ?.getAttribute("aria-label");

beforeEach(() => {
  setActiveOrgId("org-1");
  people = Array.from({ length: 60 }, (_, i) => person(i + 1));
  total = 60;
});
afterEach(() => {
  shell.uninstall();
  window.sessionStorage.clear();
});

describe("the register", () => {
  it("shows a page of people with their details, the header count and the footer", async () => {
    renderRegister("/dashboard/constituents");
    const first = await screen.findByRole("button", { name: "View First1 Last1" });
    expect(listRequests()).toEqual(["organizationId=org-1&page=1"]);
    expect(within(first).getByText("p1@example.test")).toBeInTheDocument();
    expect(within(first).getByText("Hull, QC")).toBeInTheDocument();
    expect(first).toHaveAccessibleDescription("p1@example.test · Hull, QC · 1 open · 0 closed");
    expect(
      within(screen.getByRole("button", { name: "View First2 Last2" })).getByText("QC"),
    ).toBeInTheDocument();
    expect(rowButtons()).toHaveLength(25);
    expect(screen.getByText("60 constituents")).toBeInTheDocument();
    expect(screen.getByText("1–25 of 60")).toBeInTheDocument();
    expect(screen.getByText("Page 1 of 3")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Previous page" })).toBeDisabled();
  });

  it("pages forward and back through the address, and disables Next on the last page", async () => {
    const { where } = renderRegister("/dashboard/constituents?search=example&page=2");
    await screen.findByText("26–50 of 60");
    await userEvent.click(screen.getByRole("button", { name: "Next page" }));
    await screen.findByText("51–60 of 60");
    expect(where()).toBe("/dashboard/constituents?search=example&page=3");
    expect(screen.getByText("Page 3 of 3")).toBeInTheDocument();
    expect(rowButtons()).toHaveLength(10);
    expect(screen.getByRole("button", { name: "Next page" })).toBeDisabled();
    await userEvent.click(screen.getByRole("button", { name: "Previous page" }));
    await screen.findByText("26–50 of 60");
    expect(where()).toBe("/dashboard/constituents?search=example&page=2");
  });

  it("moves a page beyond the last to the last page, replacing the address", async () => {
    const { where, replaces } = renderRegister("/dashboard/constituents?page=9");
    await screen.findByText("51–60 of 60");
    expect(where()).toBe("/dashboard/constituents?page=3");
    expect(replaces).toEqual(["?page=3"]);
    expect(screen.queryByText("No constituents yet")).not.toBeInTheDocument();
  });

  it.each([
    ["a page of 0", "?page=0", "organizationId=org-1&page=1"],
    ["an unreadable page", "?page=two", "organizationId=org-1&page=1"],
    ["a search", "?search=Last5", "organizationId=org-1&page=1&search=Last5"],
  ])("reads %s from the address", async (_name, query, expected) => {
    renderRegister(`/dashboard/constituents${query}`);
    await screen.findAllByRole("button", { name: /^View / });
    expect(listRequests()).toEqual([expected]);
  });

  it("writes the search to the address once, after the pause, back on page 1", async () => {
    const { where, replaces } = renderRegister("/dashboard/constituents?page=2");
    await screen.findByText("26–50 of 60");
    const box = screen.getByRole("searchbox", { name: "Search constituents by name or email" });
    await userEvent.type(box, "Las{Backspace}");
    await waitFor(() => expect(where()).toBe("/dashboard/constituents?page=1&search=La"));
    expect(replaces).toEqual(["?page=1&search=La"]);
    await userEvent.click(screen.getByRole("button", { name: "Clear search" }));
    await waitFor(() => expect(where()).toBe("/dashboard/constituents?page=1"));
    await userEvent.type(box, "zzz");
    await screen.findByText("No constituents matched");
    await userEvent.type(box, "{Escape}");
    expect(box).toHaveValue("");
    await waitFor(() => expect(where()).toBe("/dashboard/constituents?page=1"));
  });

  it.each([
    ["nobody at all", () => ({ json: { data: [], total: 0, pageCount: 1 } }), "Constituents"],
    ["data that is not a list", () => ({ json: { data: {}, total: 3 } }), "3 constituents"],
    [
      "one person's page",
      () => ({ json: { data: [{ id: "p1", firstName: "Ana" }], total: 1 } }),
      "1 constituent",
    ],
  ])(
    "for %s the header reads %s, and an empty page has no footer",
    async (_name, handler, header) => {
      renderRegister("/dashboard/constituents", { "GET /api/crm/constituents/list": handler });
      if (header === "1 constituent") {
        await screen.findByText("1–1 of 1");
      } else {
        await screen.findByText("No constituents yet");
        expect(screen.queryByText(/ of /)).not.toBeInTheDocument();
      }
      expect(screen.getByText(header, { selector: ".register-total" })).toBeInTheDocument();
    },
  );

  it("shows a failure with a retry that loads again", async () => {
    let fail = true;
    renderRegister("/dashboard/constituents", {
      "GET /api/crm/constituents/list": (req) => (fail ? { status: 500 } : registerHandler(req)),
    });
    await screen.findByText("Couldn't load constituents");
    fail = false;
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    await screen.findByRole("button", { name: "View First1 Last1" });
  });

  it("sends a refused session to sign-in", async () => {
    const { where } = renderRegister("/dashboard/constituents", {
      "GET /api/crm/constituents/list": () => ({ status: 401 }),
    });
    await screen.findByText("Sign in");
    expect(where()).toBe("/login");
  });

  it("moves the selection with next and previous, stays at the ends, and opens with open", async () => {
    people = people.slice(0, 3);
    total = 3;
    const { where } = renderRegister("/dashboard/constituents");
    await screen.findByText("1–3 of 3");
    expect(screen.getByText("3 constituents")).toBeInTheDocument();
    expect(selectedName()).toBe("View First1 Last1");
    act(() => void runCommand("previous"));
    expect(selectedName()).toBe("View First1 Last1");
    for (let i = 0; i < 4; i++) act(() => void runCommand("next"));
    expect(selectedName()).toBe("View First3 Last3");
    act(() => void runCommand("previous"));
    act(() => void runCommand("open"));
    await screen.findByText("Record page");
    expect(where()).toBe("/dashboard/constituents/p2");
  });

  it("puts the selection back on the first row after a new search", async () => {
    renderRegister("/dashboard/constituents");
    await screen.findByText("1–25 of 60");
    act(() => void runCommand("next"));
    expect(selectedName()).toBe("View First2 Last2");
    await userEvent.type(screen.getByRole("searchbox"), "Last1");
    await screen.findByText("1–11 of 11");
    expect(selectedName()).toBe("View First1 Last1");
  });

  it("opens a row on click with its id percent-encoded in the address", async () => {
    people = [{ id: "a/b?c", firstName: "Odd", lastName: "Id" }];
    total = 1;
    const { where } = renderRegister("/dashboard/constituents");
    await userEvent.click(await screen.findByRole("button", { name: "View Odd Id" }));
    await screen.findByText("Record page");
    expect(where()).toBe("/dashboard/constituents/a%2Fb%3Fc");
  });

  it("redirects to the dashboard without an active office", async () => {
    window.sessionStorage.clear();
    const { where } = renderRegister("/dashboard/constituents");
    await screen.findByText("Dashboard");
    expect(where()).toBe("/dashboard");
  });
});
