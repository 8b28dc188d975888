import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { WorkspaceContext, type WorkspaceContextValue } from "../../lib/workspace";
import { installFakeApi, json, rawCase, type FakeApi, type FakeAnswer } from "../../test/fakeApi";
import { demoOrganizations, demoUser } from "../../test/workspaceFixture";
import { CommandHost } from "../CommandHost";

const workspace: WorkspaceContextValue = {
  user: demoUser,
  organizations: demoOrganizations,
  activeOrgId: "org-north",
  summary: null,
  switchOrg: () => Promise.resolve(true),
};

const people = [
  { id: "p1", firstName: "Amara", lastName: "Okafor", city: "Halifax", province: "NS" },
  { id: "p2", firstName: "Ben", lastName: "Okafor" },
];
const cases = [
  rawCase({
    id: "c1",
    reference: "2025-0142",
    title: "Housing repair",
    constituentLastName: "Okafor",
  }),
  rawCase({ id: "c2", reference: "2025-0143", title: "Passport" }),
];

let api: FakeApi;

function serve(
  constituents: (text: string) => FakeAnswer | "offline" | Promise<FakeAnswer | "offline">,
) {
  api.setHandler((req) => {
    if (req.path === "/api/crm/constituents") return constituents(req.query.get("search") ?? "");
    if (req.path === "/api/crm/cases") return json(200, cases);
    return json(404, {});
  });
}

beforeEach(() => {
  api = installFakeApi(() => json(404, {}));
  serve((text) =>
    json(
      200,
      people.filter((p) => `${p.firstName} ${p.lastName}`.toLowerCase().includes(text)),
    ),
  );
});
afterEach(() => {
  api.uninstall();
  vi.restoreAllMocks();
});

function Where() {
  return null;
}

function renderHost(path = "/dashboard/cases") {
  const router = createMemoryRouter(
    [
      {
        path: "*",
        element: (
          <WorkspaceContext.Provider value={workspace}>
            <CommandHost />
            <input aria-label="Case search" />
            <Where />
          </WorkspaceContext.Provider>
        ),
      },
    ],
    { initialEntries: [path] },
  );
  render(<RouterProvider router={router} />);
  const location = () => router.state.location.pathname + router.state.location.search;
  return { router, location };
}

async function openPalette() {
  await userEvent.keyboard("{Control>}k{/Control}");
  const input = await screen.findByRole("combobox", { name: "Search the command palette" });
  expect(input).toHaveFocus();
  return input;
}

const requestsTo = (path: string) => api.requests.filter((r) => r.path === path);
const optionLabels = () => screen.queryAllByRole("option").map((o) => o.textContent);

describe("CommandPalette", () => {
  it("opens with Ctrl+K, lists every view and action, and closes with Ctrl+K, Escape or a press outside", async () => {
    renderHost();
    await openPalette();
    const dialog = screen.getByRole("dialog", { name: "Command palette" });
    expect(dialog).toHaveAttribute("data-command-palette");
    expect(within(dialog).getByRole("group", { name: "Views" })).toBeInTheDocument();
    expect(screen.getAllByRole("option")).toHaveLength(20);
    expect(api.requests).toHaveLength(0);

    await userEvent.keyboard("{Control>}k{/Control}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();

    await openPalette();
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();

    await openPalette();
    await userEvent.pointer({
      keys: "[MouseLeft]",
      target: document.querySelector(".palette-backdrop")!,
    });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("does not open over another dialog", async () => {
    renderHost();
    const other = document.createElement("div");
    other.setAttribute("role", "dialog");
    document.body.append(other);
    try {
      await userEvent.keyboard("{Control>}k{/Control}");
      expect(screen.queryByRole("combobox")).not.toBeInTheDocument();
    } finally {
      other.remove();
    }
  });

  it("sends one pair of searches for fast typing, then lists people and cases before views", async () => {
    renderHost();
    const input = await openPalette();
    await userEvent.type(input, "okafor");
    expect(screen.getByRole("status")).toHaveTextContent("Searching");
    await screen.findByRole("option", { name: /Amara Okafor/ });
    expect(requestsTo("/api/crm/constituents").map((r) => r.query.get("search"))).toEqual([
      "okafor",
    ]);
    expect(requestsTo("/api/crm/cases")).toHaveLength(1);
    expect(optionLabels()).toEqual([
      "Amara Okafor · Halifax, NS",
      "Ben Okafor",
      "2025-0142 Housing repair",
    ]);
  });

  it("drops the answer of a search that a newer query replaced", async () => {
    let answerFirst: (answer: FakeAnswer) => void = () => undefined;
    serve((text) =>
      text === "amara"
        ? new Promise<FakeAnswer>((resolve) => {
            answerFirst = resolve;
          })
        : json(200, [people[1]]),
    );
    renderHost();
    const input = await openPalette();
    await userEvent.type(input, "amara");
    await waitFor(() => expect(requestsTo("/api/crm/constituents")).toHaveLength(1));
    await userEvent.clear(input);
    await userEvent.type(input, "ben");
    await screen.findByRole("option", { name: /Ben Okafor/ });
    await act(async () => answerFirst(json(200, [people[0]])));
    expect(screen.queryByRole("option", { name: /Amara/ })).not.toBeInTheDocument();
    expect(screen.getByRole("option", { name: /Ben Okafor/ })).toBeInTheDocument();
  });

  it("shows a failed search with Try again, which searches again", async () => {
    serve(() => json(500, {}));
    renderHost();
    const input = await openPalette();
    await userEvent.type(input, "okafor");
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("Couldn't search");
    expect(alert).toHaveTextContent("Check the connection and try again.");

    serve(() => json(200, people));
    await userEvent.click(within(alert).getByRole("button", { name: "Try again" }));
    await screen.findByRole("option", { name: /Amara Okafor/ });
    expect(requestsTo("/api/crm/constituents")).toHaveLength(2);
  });

  it("goes to sign-in when the search is refused", async () => {
    serve(() => json(401, {}));
    const { router } = renderHost();
    await userEvent.type(await openPalette(), "okafor");
    await waitFor(() => expect(router.state.location.pathname).toBe("/login"));
  });

  it("says when nothing matched, and notes the tab people open on", async () => {
    serve(() => json(200, []));
    renderHost();
    const input = await openPalette();
    await userEvent.type(input, "zzqx");
    expect(await screen.findByText("Nothing matched")).toBeInTheDocument();
    expect(
      screen.getByText("Try a case, a constituent, a view, or an action."),
    ).toBeInTheDocument();

    serve(() => json(200, people));
    await userEvent.clear(input);
    await userEvent.type(input, "documents okafor");
    await waitFor(() => expect(optionLabels()).toContain("Amara Okafor · Documents"));
    expect(
      screen.getByText("Opening the documents tab on the constituent record."),
    ).toBeInTheDocument();
  });

  it("moves the selection with the arrows (wrapping), by hovering, and opens the selection with Enter", async () => {
    const { location } = renderHost();
    const input = await openPalette();
    const options = screen.getAllByRole("option");
    const selected = () => input.getAttribute("aria-activedescendant");
    expect(selected()).toBe(options[0].id);
    await userEvent.keyboard("{ArrowUp}");
    expect(selected()).toBe(options[options.length - 1].id);
    expect(options[options.length - 1]).toHaveAttribute("aria-selected", "true");
    await userEvent.keyboard("{ArrowDown}{ArrowDown}");
    expect(selected()).toBe(options[1].id);

    await userEvent.hover(options[3]);
    expect(selected()).toBe(options[3].id);

    await userEvent.type(input, "labels");
    await waitFor(() => expect(selected()).toBe("palette-item-nav-labels"));
    await userEvent.keyboard("{Enter}");
    expect(location()).toBe("/dashboard/settings/labels");
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("opens a found case with a click, and an entry in a new window with Ctrl+Enter without touching the case browser", async () => {
    const opened = vi.spyOn(window, "open").mockReturnValue(null);
    const { location } = renderHost();
    let input = await openPalette();
    await userEvent.type(input, "2025-0142");
    await userEvent.click(await screen.findByRole("option", { name: "2025-0142 Housing repair" }));
    expect(location()).toBe("/dashboard/cases/c1");

    input = await openPalette();
    await userEvent.type(input, "unassigned");
    await waitFor(() =>
      expect(input).toHaveAttribute("aria-activedescendant", "palette-item-nav-unassigned"),
    );
    await userEvent.keyboard("{Control>}{Enter}{/Control}");
    expect(opened).toHaveBeenCalledWith("/dashboard/cases?queue=unassigned", "_blank", "noopener");
    expect(location()).toBe("/dashboard/cases/c1");
    expect(sessionStorage.getItem("pellam-case-browser")).toBeNull();
  });

  it("offers the open constituent's record tabs", async () => {
    const { location } = renderHost("/dashboard/constituents/p%201");
    const input = await openPalette();
    await userEvent.type(input, "documents");
    await waitFor(() => expect(optionLabels()).toEqual(["Documents · This constituent"]));
    expect(api.requests).toHaveLength(0);
    await userEvent.keyboard("{Enter}");
    expect(location()).toBe("/dashboard/constituents/p%201?tab=documents");
  });
});
