import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Profiler } from "react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ERROR_NOTE, PENDING_NOTE } from "../components/cases/CaseBoard";
import { CommandHost } from "../components/CommandHost";
import { runCommand } from "../lib/commands";
import { getCaseBrowser, resetCaseBrowser, updateCaseBrowser } from "../lib/inbox";
import { LOGIN_REQUIRED_FLAG } from "../lib/load";
import { installFakeApi, json, rawCase, type FakeAnswer, type FakeApi, type FakeRequest } from "../test/fakeApi";
import { WorkspaceContext, type WorkspaceContextValue } from "../lib/workspace";
import { CaseWorkspace } from "./dashboard.home";

const workspace: WorkspaceContextValue = {
  user: { id: "u-1", name: "Dana Roy", email: "dana@example.com" },
  organizations: [{ id: "org-1", name: "Riverside", slug: "riverside", role: "admin" }],
  activeOrgId: "org-1",
  summary: null,
  switchOrg: async () => true,
};

let api: FakeApi;
let cases: Record<string, unknown>[];
let patchAnswer: (req: FakeRequest) => FakeAnswer | Promise<FakeAnswer>;

function Where() {
  const location = useLocation();
  return <p data-testid="where">{location.pathname + location.search}</p>;
}

function renderBoard(path = "/dashboard", onCommit: () => void = () => {}) {
  const router = createMemoryRouter(
    [
      { path: "/dashboard", element: <><CommandHost /><CaseWorkspace /><Where /></> },
      { path: "/dashboard/cases", element: <Where /> },
      { path: "/dashboard/cases/:id", element: <Where /> },
      { path: "/login", element: <Where /> },
    ],
    { initialEntries: ["/elsewhere", path], initialIndex: 1 },
  );
  render(
    <Profiler id="board" onRender={onCommit}>
      <WorkspaceContext.Provider value={workspace}>
        <RouterProvider router={router} />
      </WorkspaceContext.Provider>
    </Profiler>,
  );
  return router;
}

// Columns sit side by side, 100 px apart; the column area spans them all.
const statusIndex = ["need_more_info", "call", "waiting_on_client", "waiting_on_department", "submit_to_department", "send_update", "review", "hold", "closed"];
function layOutColumns() {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const column = this.dataset.column;
    if (column) {
      const i = statusIndex.indexOf(column);
      return DOMRect.fromRect({ x: i * 100, y: 0, width: 90, height: 500 });
    }
    return DOMRect.fromRect({ x: 0, y: 0, width: 2000, height: 500 });
  });
}
const columnX = (status: string) => statusIndex.indexOf(status) * 100 + 45;

function column(name: string) {
  return within(screen.getByRole("region", { name: "Status columns" })).getByRole("region", { name });
}
function card(title: string) {
  return screen.getByRole("button", { name: new RegExp(title) });
}

function drag(from: HTMLElement, toX: number, pointerId = 1) {
  const area = screen.getByRole("region", { name: "Status columns" });
  fireEvent.pointerDown(from, { button: 0, pointerId, clientX: 10, clientY: 10 });
  fireEvent.pointerMove(area, { pointerId, clientX: toX, clientY: 100 });
  fireEvent.pointerUp(area, { pointerId, clientX: toX, clientY: 100 });
  fireEvent.click(from);
}

const patches = () => api.requests.filter((req) => req.method === "PATCH");

beforeEach(() => {
  resetCaseBrowser();
  updateCaseBrowser({ layout: "board", view: "all_open" });
  cases = [
    rawCase({ id: "a", title: "Passport", openedAt: "2025-03-03T00:00:00Z", reference: "P-AAA" }),
    rawCase({ id: "b", title: "Benefit", status: "call", openedAt: "2025-03-02T00:00:00Z", assignedToUserId: "u-1", assignedToName: "Dana Roy" }),
    rawCase({ id: "c", title: "Hydro", status: "waiting_on_constituent", openedAt: "2025-03-01T00:00:00Z", contactMethod: "email" }),
  ];
  patchAnswer = () => json(200, {});
  api = installFakeApi((req) => {
    if (req.method === "PATCH") return patchAnswer(req);
    if (req.path === "/api/crm/cases") return json(200, cases);
    if (req.path === "/api/crm/search/cases") return json(200, []);
    // The peek beside the board reads the selected case's thread and similar cases.
    const thread = cases.find((item) => req.path === `/api/crm/cases/${String(item.id)}`);
    if (req.method === "GET" && thread) return json(200, { case: thread, notes: [], interactions: [] });
    if (req.path === "/api/crm/cases/suggestions") return json(200, { similarCases: [] });
    return json(404, {});
  });
  layOutColumns();
});
afterEach(() => {
  api.uninstall();
  vi.restoreAllMocks();
});

describe("layout and address", () => {
  it("hands over to the case list of the view, replacing the entry", async () => {
    updateCaseBrowser({ layout: "list", view: "unassigned" });
    const router = renderBoard();
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent("/dashboard/cases?queue=unassigned"));
    expect(router.state.historyAction).toBe("REPLACE");
  });

  it("takes the view and the selected case from the address", async () => {
    renderBoard("/dashboard?view=email&case=c");
    // The file's first board render (with its peek) is slow on a busy machine.
    expect(await screen.findByRole("button", { name: /Hydro/ }, { timeout: 15000 })).toHaveAttribute("aria-pressed", "true");
    expect(getCaseBrowser().view).toBe("email");
    expect(screen.getByRole("button", { name: "Email" })).toBeInTheDocument();
  });

  it("shows the columns, counts open cards, and selects the newest case", async () => {
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    expect(screen.getByText("3 open")).toBeInTheDocument();
    expect(within(column("Waiting on client")).getByRole("button", { name: /Hydro/ })).toBeInTheDocument();
    expect(card("Passport")).toHaveAttribute("aria-pressed", "true");
    expect(within(card("Benefit")).getByTitle("Dana Roy")).toHaveTextContent("DR");
    expect(document.title).toBe("Case board — Pellam");
  });
});

describe("drag and drop", () => {
  it.each([
    [5, false],
    [6, true],
  ])("a press and release that moved %i px is a drag: %s", async (distance, isDrag) => {
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    const benefit = card("Benefit");
    const area = screen.getByRole("region", { name: "Status columns" });
    fireEvent.pointerDown(benefit, { button: 0, pointerId: 1, clientX: 145, clientY: 10 });
    fireEvent.pointerMove(area, { pointerId: 1, clientX: 145 + distance, clientY: 10 });
    if (isDrag) expect(benefit).toHaveStyle({ opacity: "0.4" });
    fireEvent.pointerUp(area, { pointerId: 1, clientX: 145 + distance, clientY: 10 });
    expect(card("Benefit")).toHaveAttribute("aria-pressed", "true");
    expect(patches()).toHaveLength(0);
  });

  it("highlights and announces the column under the dragged card; a move within it renders nothing", async () => {
    let commits = 0;
    renderBoard("/dashboard", () => (commits += 1));
    await screen.findByRole("region", { name: "Status columns" });
    const area = screen.getByRole("region", { name: "Status columns" });
    const announcement = () => area.querySelector("[aria-live]");
    fireEvent.pointerDown(card("Passport"), { button: 0, pointerId: 1, clientX: 10, clientY: 10 });
    fireEvent.pointerMove(area, { pointerId: 1, clientX: columnX("review"), clientY: 100 });
    expect(column("Review")).toHaveClass("drop-target");
    expect(announcement()).toHaveTextContent("Moving P-AAA. Over Review.");
    expect(document.querySelector(".drag-ghost")).toHaveTextContent("Passport");

    const before = commits;
    fireEvent.pointerMove(area, { pointerId: 1, clientX: columnX("review") + 20, clientY: 200 });
    expect(commits).toBe(before);

    fireEvent.pointerMove(area, { pointerId: 1, clientX: columnX("hold"), clientY: 200 });
    expect(column("Hold")).toHaveClass("drop-target");
    expect(column("Review")).not.toHaveClass("drop-target");
    expect(announcement()).toHaveTextContent("Moving P-AAA. Over Hold.");

    fireEvent.pointerCancel(area, { pointerId: 1 });
    expect(area.querySelectorAll(".drop-target")).toHaveLength(0);
    expect(document.querySelector(".drag-ghost")).toBeNull();
    expect(announcement()).toHaveTextContent("");
    expect(card("Passport")).not.toHaveStyle({ opacity: "0.4" });
  });

  it("saves a drop on another column", async () => {
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    drag(card("Passport"), columnX("review"));
    expect(within(column("Review")).getByRole("button", { name: /Passport/ })).toBeInTheDocument();
    await waitFor(() => expect(patches()).toHaveLength(1));
    expect(patches()[0]).toMatchObject({ path: "/api/crm/cases/a", body: { status: "review" } });
  });

  it("changes nothing when a legacy status is dropped on its current column", async () => {
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    drag(card("Hydro"), columnX("waiting_on_client"));
    expect(card("Hydro")).toHaveAttribute("aria-pressed", "true");
    expect(patches()).toHaveLength(0);
  });

  it("puts a failed card back with the error note; a later success removes the note", async () => {
    patchAnswer = (req) => (req.path.endsWith("/a") ? json(500, {}) : json(200, {}));
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    drag(card("Passport"), columnX("hold"));
    expect(await screen.findByRole("alert")).toHaveTextContent(ERROR_NOTE);
    expect(within(column("Need more info")).getByRole("button", { name: /Passport/ })).toBeInTheDocument();
    drag(card("Benefit"), columnX("review"));
    await waitFor(() => expect(screen.queryByText(ERROR_NOTE)).not.toBeInTheDocument());
  });

  it("rolls back a failed card even when another card's change was answered after it was sent", async () => {
    let failFirst!: () => void;
    patchAnswer = (req) =>
      req.path.endsWith("/a") ? new Promise<FakeAnswer>((resolve) => (failFirst = () => resolve(json(500, {})))) : json(200, {});
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    drag(card("Passport"), columnX("hold"));
    drag(card("Benefit"), columnX("review"));
    await waitFor(() => expect(patches()).toHaveLength(2));
    await act(async () => failFirst());
    expect(await screen.findByRole("alert")).toHaveTextContent(ERROR_NOTE);
    expect(within(column("Need more info")).getByRole("button", { name: /Passport/ })).toBeInTheDocument();
    expect(within(column("Review")).getByRole("button", { name: /Benefit/ })).toBeInTheDocument();
  });

  it("keeps an unsaved status on a server without the route and says so only the first time", async () => {
    patchAnswer = (req) => (req.path.endsWith("/b") ? json(200, {}) : json(404, {}));
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    drag(card("Passport"), columnX("hold"));
    expect(await screen.findByText(PENDING_NOTE)).toBeInTheDocument();
    expect(within(column("Hold")).getByRole("button", { name: /Passport/ })).toBeInTheDocument();
    drag(card("Benefit"), columnX("review"));
    await waitFor(() => expect(screen.queryByText(PENDING_NOTE)).not.toBeInTheDocument());
    drag(card("Hydro"), columnX("review"));
    await waitFor(() => expect(sessionStorage.getItem("pellam-case-status")).toContain('"c":"review"'));
    await act(async () => {});
    expect(within(column("Review")).getByRole("button", { name: /Hydro/ })).toBeInTheDocument();
    expect(screen.queryByText(PENDING_NOTE)).not.toBeInTheDocument();
  });
});

describe("menus, search and keys", () => {
  it("keeps my_queue when Any method is chosen, and switches views through the assignee menu", async () => {
    updateCaseBrowser({ view: "my_queue" });
    renderBoard();
    await userEvent.click(await screen.findByRole("button", { name: "Contact method" }));
    await userEvent.click(screen.getByRole("menuitemradio", { name: "Any method" }));
    expect(getCaseBrowser().view).toBe("my_queue");
    await userEvent.click(screen.getByRole("button", { name: "Assignee: Mine" }));
    await userEvent.click(screen.getByRole("menuitemradio", { name: "Unassigned" }));
    expect(getCaseBrowser().view).toBe("unassigned");
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();
  });

  it("says what found nothing in the view", async () => {
    updateCaseBrowser({ view: "my_queue", search: "  zebra " });
    renderBoard();
    expect(await screen.findByText("No matching cases")).toBeInTheDocument();
    expect(screen.getByText("Nothing in My queue matches “zebra”.")).toBeInTheDocument();
    expect(api.requests.find((req) => req.path === "/api/crm/search/cases")?.query.get("assignee")).toBe("u-1");
  });

  it.each([
    ["previous", "Hydro"],
    ["next", "Passport"],
  ])("with a selection off the board, %s selects %s", async (command, title) => {
    updateCaseBrowser({ selectedCaseId: "gone" });
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    act(() => void runCommand(command));
    expect(card(title)).toHaveAttribute("aria-pressed", "true");
  });

  it("moves in board order and opens the selected case", async () => {
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    // The newest case is selected once the cases are in; J moves on from it.
    await waitFor(() => expect(card("Passport")).toHaveAttribute("aria-pressed", "true"));
    act(() => void runCommand("next"));
    expect(card("Benefit")).toHaveAttribute("aria-pressed", "true");
    act(() => void runCommand("open"));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent("/dashboard/cases/b"));
  });

  it("selects the search text again on Mod+F from inside the search box", async () => {
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    const search = screen.getByRole<HTMLInputElement>("searchbox", { name: "Search cases" });
    await userEvent.type(search, "passport");
    search.setSelectionRange(8, 8);
    await userEvent.keyboard("{Control>}f{/Control}");
    expect(search).toHaveFocus();
    expect([search.selectionStart, search.selectionEnd]).toEqual([0, 8]);
  });
});

describe("a refused session", () => {
  it.each([
    ["loading the cases", 401, "/api/crm/cases", ""],
    ["loading the cases", 403, "/api/crm/cases", ""],
    ["a search", 403, "/api/crm/search/cases", "zebra"],
  ])("%s answered %i ends on sign-in, which then shows its form", async (_name, status, path, search) => {
    updateCaseBrowser({ search });
    sessionStorage.setItem("pellam-case-status", '{"a":"hold"}');
    api.setHandler((req) => (req.path === path ? json(status, {}) : json(200, [])));
    const router = renderBoard();
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent("/login"));
    expect(router.state.historyAction).toBe("REPLACE");
    expect(sessionStorage.getItem("pellam-case-status")).toBeNull();
    expect(sessionStorage.getItem(LOGIN_REQUIRED_FLAG)).toBe("1");
  });

  it("a 403 to a status change ends on sign-in", async () => {
    patchAnswer = () => json(403, {});
    renderBoard();
    await screen.findByRole("region", { name: "Status columns" });
    drag(card("Passport"), columnX("hold"));
    await waitFor(() => expect(screen.getByTestId("where")).toHaveTextContent("/login"));
    expect(sessionStorage.getItem(LOGIN_REQUIRED_FLAG)).toBe("1");
  });
});
