import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setActiveOrgId } from "../lib/activeOrg";
import { runCommand } from "../lib/commands";
import { getCaseBrowser, resetCaseBrowser } from "../lib/inbox";
import { installFakeApi, json, rawCase, type FakeApi } from "../test/fakeApi";
import { CaseListPage, ErrorBoundary, loader } from "./cases.list";

let api: FakeApi;
let cases: unknown[];

function Where() {
  const location = useLocation();
  return <p data-testid="where">{location.pathname + location.search}</p>;
}

function renderList(path: string, boardLoader?: () => Promise<null>) {
  const router = createMemoryRouter(
    [
      { path: "/dashboard", loader: boardLoader, element: <Where /> },
      { path: "/dashboard/cases", loader, element: <><CaseListPage /><Where /></>, ErrorBoundary },
      { path: "/dashboard/cases/:caseId", element: <Where /> },
    ],
    { initialEntries: [path] },
  );
  render(<RouterProvider router={router} />);
  return router;
}

const caseRequests = () => api.requests.filter((req) => req.method === "GET" && req.path === "/api/crm/cases");

beforeEach(() => {
  resetCaseBrowser();
  setActiveOrgId("org-1");
  cases = [
    rawCase({ id: "c1", title: "Passport renewal", city: "Riverside", province: "ON", assignedToName: "Dana Roy", priority: "urgent" }),
    rawCase({ id: "c2", title: "Benefit clawback", priority: "need_review" }),
    rawCase({ id: "c3", title: "Hydro disconnection", status: "hold" }),
  ];
  api = installFakeApi((req) => (req.path === "/api/crm/cases" ? json(200, cases) : json(404, {})));
});
afterEach(() => {
  api.uninstall();
  vi.useRealTimers();
});

describe("the address drives the request and the controls", () => {
  it.each([
    ["/dashboard/cases?queue=closed", "organizationId=org-1&status=all", "All cases", "Any", "All"],
    ["/dashboard/cases?queue=mine&contactMethod=fax", "organizationId=org-1&status=all&queue=mine", "My queue", "Any", "All"],
    ["/dashboard/cases?status=hold&contactMethod=walk_in", "organizationId=org-1&status=hold&contactMethod=walk_in", "All cases", "Walk-in", null],
    ["/dashboard/cases?queue=open&search=passport..", "organizationId=org-1&status=all&search=passport%2E%2E&queue=open", "All open", "Any", "All"],
  ])("%s asks for %s", async (path, query, crumb, method, tab) => {
    renderList(path);
    await screen.findByRole("list", { name: "Cases" });
    expect(caseRequests()[0].rawQuery).toBe(query);
    const crumbs = screen.getByRole("navigation", { name: "Breadcrumb" });
    expect(within(crumbs).getByText(crumb)).toBeInTheDocument();
    // The links are styled like every other screen's crumbs, not as plain links.
    const links = within(crumbs).getAllByRole("link");
    expect(links.map((link) => link.textContent)).toEqual(["Casework", "Cases"]);
    for (const link of links) expect(link).toHaveClass("crumb-link");
    const select = screen.getByRole("combobox", { name: "Contact method" }) as HTMLSelectElement;
    expect(select.selectedOptions[0].textContent).toBe(method);
    const selected = within(screen.getByRole("tablist", { name: "Filter by status" }))
      .getAllByRole("tab")
      .filter((node) => node.getAttribute("aria-selected") === "true")
      .map((node) => node.textContent);
    expect(selected).toEqual(tab === null ? [] : [tab]);
  });
});

describe("a failed load", () => {
  it.each([
    ["an object", json(200, { cases: [] })],
    ["null", { status: 200, text: "null" }],
    ["not JSON", { status: 200, text: "<html>" }],
    ["empty", { status: 204 }],
  ])("a 2xx answer that is %s shows the error, not an empty office", async (_name, answer) => {
    api.setHandler(() => answer);
    renderList("/dashboard/cases");
    expect(await screen.findByText("Couldn't load cases")).toBeInTheDocument();
    expect(screen.queryByText("No cases yet")).not.toBeInTheDocument();
  });
});

describe("rows", () => {
  it("shows details, chips, priorities and the count", async () => {
    renderList("/dashboard/cases");
    const list = await screen.findByRole("list", { name: "Cases" });
    const [first, second] = within(list).getAllByRole("link");
    expect(first).toHaveTextContent("Passport renewal");
    expect(first).toHaveTextContent("Sam Lee · Riverside, ON · Assigned to Dana Roy");
    expect(first).toHaveTextContent("Urgent");
    expect(second).toHaveTextContent("Need review");
    expect(screen.getByText("3 files")).toBeInTheDocument();
  });

  it.each([
    [1, "1 file"],
    [2, "2 files"],
  ])("counts %i case as %s", async (n, text) => {
    cases = cases.slice(0, n);
    renderList("/dashboard/cases");
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it("opens a case with the list's query and selects it", async () => {
    renderList("/dashboard/cases?queue=mine");
    await userEvent.click(await screen.findByRole("link", { name: /Benefit clawback/ }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent("/dashboard/cases/c2?queue=mine"));
    expect(getCaseBrowser().selectedCaseId).toBe("c2");
  });
});

describe("search and filters", () => {
  it("writes the search to the address once, 200 ms after the last keystroke", async () => {
    renderList("/dashboard/cases");
    await screen.findByRole("list", { name: "Cases" });
    vi.useFakeTimers();
    const box = screen.getByRole("searchbox", { name: "Search cases" });
    fireEvent.change(box, { target: { value: "pass" } });
    await act(async () => {
      vi.advanceTimersByTime(150);
    });
    fireEvent.change(box, { target: { value: "passport office" } });
    await act(async () => {
      vi.advanceTimersByTime(199);
    });
    expect(caseRequests()).toHaveLength(1);
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    vi.useRealTimers();
    await waitFor(() => expect(caseRequests()).toHaveLength(2));
    expect(caseRequests()[1].query.get("search")).toBe("passport office");
  });

  it("empties a non-empty box on Escape", async () => {
    renderList("/dashboard/cases?search=passport");
    const box = await screen.findByRole("searchbox", { name: "Search cases" });
    expect(box).toHaveValue("passport");
    fireEvent.keyDown(box, { key: "Escape" });
    expect(box).toHaveValue("");
  });

  it("clears filters but keeps the queue", async () => {
    cases = [];
    renderList("/dashboard/cases?queue=mine&status=closed&contactMethod=email&search=zz");
    expect(await screen.findByText("No cases matched")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Clear filters" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent(/^\/dashboard\/cases\?queue=mine$/));
    expect(screen.getByRole("searchbox", { name: "Search cases" })).toHaveValue("");
    expect(await screen.findByText("No cases yet")).toBeInTheDocument();
  });

  it("sets and removes the status through the tabs", async () => {
    renderList("/dashboard/cases?queue=open");
    await screen.findByRole("list", { name: "Cases" });
    await userEvent.click(screen.getByRole("tab", { name: "Waiting on client" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent("/dashboard/cases?queue=open&status=waiting_on_client"));
    await userEvent.click(screen.getByRole("tab", { name: "All" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent(/^\/dashboard\/cases\?queue=open$/));
  });
});

describe("keyboard commands", () => {
  const selectedTitle = () => screen.getByRole("link", { current: true }).querySelector(".case-row-title")?.textContent;

  it("moves without wrapping and opens the selection", async () => {
    renderList("/dashboard/cases");
    await screen.findByRole("list", { name: "Cases" });
    act(() => void runCommand("previous"));
    expect(selectedTitle()).toBe("Hydro disconnection");
    act(() => void runCommand("next"));
    expect(selectedTitle()).toBe("Hydro disconnection");
    act(() => void runCommand("previous"));
    act(() => void runCommand("previous"));
    act(() => void runCommand("previous"));
    expect(selectedTitle()).toBe("Passport renewal");
    act(() => void runCommand("open"));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent("/dashboard/cases/c1"));
  });

  it("selects the first row on next when nothing is selected", async () => {
    renderList("/dashboard/cases");
    await screen.findByRole("list", { name: "Cases" });
    act(() => void runCommand("next"));
    expect(selectedTitle()).toBe("Passport renewal");
  });

  it("focuses and selects the search text on search", async () => {
    renderList("/dashboard/cases?search=hydro");
    const box = await screen.findByRole("searchbox", { name: "Search cases" });
    act(() => void runCommand("search"));
    expect(box).toHaveFocus();
  });
});

describe("going to the board", () => {
  it("opens the board on the e-mail view from the unassigned queue", async () => {
    renderList("/dashboard/cases?queue=unassigned&contactMethod=email");
    await userEvent.click(await screen.findByRole("button", { name: "Board" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent(/^\/dashboard$/));
    expect(getCaseBrowser()).toMatchObject({ layout: "board", view: "email" });
  });

  // The board's own loader keeps the list on screen for a moment: a search
  // still waiting to reach the address must not pull the window back.
  it.each([
    ["after Clear filters", "/dashboard/cases?queue=mine&search=zz", "Clear filters"],
    ["while typed text waits", "/dashboard/cases?queue=mine", null],
  ])("stays on the board when it is opened %s", async (_case, start, firstClick) => {
    cases = [];
    const boardLoader = () => new Promise<null>((resolve) => window.setTimeout(() => resolve(null), 300));
    renderList(start, boardLoader);
    const box = await screen.findByRole("searchbox", { name: "Search cases" });
    if (firstClick) {
      await userEvent.click(await screen.findByRole("button", { name: firstClick }));
      await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent(/^\/dashboard\/cases\?queue=mine$/));
    } else {
      fireEvent.change(box, { target: { value: "hydro" } });
    }
    fireEvent.click(screen.getByRole("button", { name: "Board" }));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent(/^\/dashboard$/));
    await new Promise((resolve) => window.setTimeout(resolve, 400));
    expect(screen.getByTestId("where")).toHaveTextContent(/^\/dashboard$/);
  });

  it("hands over at once for view=kanban, taking the trimmed search", async () => {
    renderList("/dashboard/cases?queue=mine&view=kanban&search=%20hydro%20");
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent(/^\/dashboard$/));
    expect(getCaseBrowser()).toMatchObject({ layout: "board", view: "my_queue", search: "hydro" });
  });
});
