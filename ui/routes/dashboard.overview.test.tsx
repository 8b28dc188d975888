import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter } from "react-router";
import { OverviewPage } from "../components/overview/OverviewScreen";
import { ACTIVE_ORG_KEY } from "../lib/activeOrg";
import { WorkspaceContext } from "../lib/workspace";
import { installFakeShell, type FakeHandler, type FakeShell } from "../test/fakeShell";
import { renderApp } from "../test/renderApp";
import { demoOrganizations, demoUser, signedInHandlers } from "../test/workspaceFixture";

const PATH = "/dashboard/overview";
const D = "/api/crm/dashboard";

const counts = (email: number, phone = 0) => ({ email, phone, walk_in: 0, mail: 0, other: 1 });

function demoAnswers(): Record<string, FakeHandler> {
  return {
    [`GET ${D}/channels`]: () => ({
      json: {
        buckets: [
          { label: "Mar 3", counts: counts(4, 2) },
          { label: "Mar 10", counts: counts(1) },
        ],
        insight: "Phone calls rose this week.",
      },
    }),
    [`GET ${D}/keywords`]: () => ({
      json: {
        terms: [
          {
            id: "k1",
            term: "passport",
            count: 6,
            delta: 5,
            series: [1, 2, 6],
            comparison: "vs prev 8 wk",
          },
          { id: "k2", term: "mould", count: 1, delta: -3, series: [4] },
        ],
      },
    }),
    [`GET ${D}/open-by-age`]: () => ({
      json: { buckets: [{ id: "under_7", label: "Under 7 days", count: 3 }], openTotal: 12 },
    }),
    [`GET ${D}/open-by-issue`]: () => ({ json: { issues: [{ label: "=Housing", count: 3 }] } }),
    [`GET ${D}/open-by-staffer`]: () => ({
      json: {
        staff: [
          { id: "u1", name: "Imogen Tasker", open: 4, olderThan30: 6, medianAgeDays: 12.25 },
          { id: "unassigned", name: "Unassigned", open: 2 },
        ],
      },
    }),
  };
}

let shell: FakeShell;

function start(overrides: Record<string, FakeHandler> = {}) {
  window.sessionStorage.setItem(ACTIVE_ORG_KEY, "org-north");
  shell = installFakeShell(signedInHandlers({ ...demoAnswers(), ...overrides }));
  return renderApp(PATH);
}

const requestsTo = (path: string) => shell.requests.filter((r) => r.pathname === `${D}/${path}`);
const card = (title: string) => screen.getByRole("region", { name: title });
const findCard = (title: string) =>
  screen.findByRole("region", { name: title }, { timeout: 10000 });

beforeAll(async () => {
  await import("./dashboard.overview");
}, 60000);

afterEach(() => {
  shell.uninstall();
  vi.restoreAllMocks();
});

describe("overview cards", () => {
  it("shows the five cards with their figures", async () => {
    start();
    const channels = await findCard("Inbound cases by contact method");
    await waitFor(() =>
      expect(
        within(channels).getByRole("img", { name: "Inbound cases by contact method" }),
      ).toBeInTheDocument(),
    );
    expect(within(channels).getByText("Phone calls rose this week.")).toBeInTheDocument();
    // Mar 3 stacks email, phone and other; zero counts draw nothing.
    const bars = channels.querySelectorAll(".ov-bar");
    expect(
      [...bars[0].querySelectorAll("rect")].map((r) => r.getAttribute("data-channel")),
    ).toEqual(["email", "phone", "other"]);
    expect(
      within(channels).getByRole("table", { name: "Inbound cases by contact method" }),
    ).toHaveTextContent("Mar 3420");

    const keywords = card("Tracked keywords");
    await waitFor(() => expect(within(keywords).getByText("passport")).toBeInTheDocument());
    expect(within(keywords).getByText("▲ 5 vs prev 8 wk")).toHaveClass("ov-alert");
    expect(within(keywords).getByText("▼ 3 vs 4 wk")).not.toHaveClass("ov-alert");
    // A single point is a dot at the right edge and no line.
    const mould = keywords.querySelector('[data-term="mould"]') as Element;
    expect(mould.querySelector("polyline")).toBeNull();
    expect(mould.querySelector("circle")?.getAttribute("cx")).toBe("386");

    await waitFor(() => expect(card("Open cases by age")).toHaveTextContent("12 open"));
    expect(card("Open by issue")).toHaveTextContent("=Housing3");
    const rows = within(card("Open by staffer")).getAllByRole("row");
    expect(rows.map((r) => r.textContent)).toEqual([
      "StafferOpen> 30 daysMedian age",
      "ITImogen Tasker4612.3 d",
      "UUnassigned2——",
    ]);
    expect(within(rows[1]).getByText("6")).toHaveClass("ov-alert");
  });

  const cards = [
    [
      "Inbound cases by contact method",
      "channels",
      { json: { buckets: [{ label: "a", counts: { ...counts(0), other: 0 } }] } },
      "No inbound cases",
    ],
    ["Tracked keywords", "keywords", { json: [] }, "No tracked keywords"],
    ["Open cases by age", "open-by-age", { json: [{ label: "a", count: 0 }] }, "No open cases"],
    ["Open by issue", "open-by-issue", { json: { issues: [] } }, "No open cases"],
    ["Open by staffer", "open-by-staffer", { json: { staff: [] } }, "No open cases"],
  ] as const;

  it.each(cards)(
    "%s shows loading, then its own error with a retry, then its empty state",
    async (title, path, empty, emptyTitle) => {
      let release: () => void = () => {};
      let answer: "hold" | "fail" | "empty" = "hold";
      start({
        [`GET ${D}/${path}`]: () => {
          if (answer === "hold")
            return new Promise((resolve) => (release = () => resolve({ status: 500 })));
          return answer === "fail" ? { status: 500 } : { ...empty };
        },
      });
      const region = await findCard(title);
      expect(within(region).getByRole("status")).toHaveTextContent(`Loading ${title}`);
      answer = "fail";
      release();
      const alert = await within(region).findByRole("alert");
      expect(alert).toHaveTextContent(`Couldn't load ${title.toLowerCase()}`);
      // The others are unaffected.
      await waitFor(() =>
        expect(document.querySelectorAll('.ov-card[data-state="error"]')).toHaveLength(1),
      );
      answer = "empty";
      await userEvent.click(within(region).getByRole("button", { name: "Try again" }));
      expect(await within(region).findByText(emptyTitle)).toBeInTheDocument();
      expect(requestsTo(path)).toHaveLength(2);
    },
  );

  it("fails only the card whose answer holds one malformed element", async () => {
    start({ [`GET ${D}/channels`]: () => ({ json: [{ label: "a", counts: { email: 1 } }] }) });
    const channels = await findCard("Inbound cases by contact method");
    expect(await within(channels).findByRole("alert")).toHaveTextContent(
      "Couldn't load inbound cases by contact method",
    );
    await waitFor(() => expect(card("Open by issue")).toHaveTextContent("=Housing"));
  });

  it("sends the window to sign-in when a card's session is refused", async () => {
    const app = start({ [`GET ${D}/open-by-age`]: () => ({ status: 403 }) });
    await app.settledAt("/login");
  });
});

describe("range and grouping", () => {
  it("reload the channel card on grouping, and channels and keywords on range", async () => {
    start();
    const channels = await findCard("Inbound cases by contact method");
    await waitFor(() => expect(requestsTo("channels")).toHaveLength(1));
    expect(requestsTo("channels")[0].query.toString()).toBe(
      "organizationId=org-north&bucket=week&range=8w",
    );
    expect(within(channels).getByRole("button", { name: "Week" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );

    await userEvent.click(within(channels).getByRole("button", { name: "Day" }));
    await waitFor(() => expect(requestsTo("channels")).toHaveLength(2));
    expect(requestsTo("channels")[1].query.get("bucket")).toBe("day");
    expect(requestsTo("keywords")).toHaveLength(1);

    await userEvent.click(screen.getByRole("button", { name: /Last 8 weeks/ }));
    const menu = screen.getByRole("menu", { name: "Time range" });
    expect(within(menu).getByRole("menuitemradio", { name: "Last 8 weeks" })).toHaveAttribute(
      "aria-checked",
      "true",
    );
    await userEvent.click(within(menu).getByRole("menuitemradio", { name: "Last 6 months" }));
    expect(screen.queryByRole("menu")).toBeNull();
    await waitFor(() => expect(requestsTo("keywords")).toHaveLength(2));
    expect(requestsTo("channels")[2].query.toString()).toBe(
      "organizationId=org-north&bucket=day&range=6m",
    );
    expect(requestsTo("keywords")[1].query.get("range")).toBe("6m");
    expect(requestsTo("open-by-age")).toHaveLength(1);
    expect(screen.getByRole("button", { name: /Last 6 months/ })).toBeInTheDocument();
  });

  it("closes the menu on Escape and on a press outside", async () => {
    start();
    const button = await screen.findByRole("button", { name: /Last 8 weeks/ }, { timeout: 10000 });
    await userEvent.click(button);
    await userEvent.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(button).toHaveFocus();
    await userEvent.click(button);
    await userEvent.click(screen.getByRole("heading", { name: "Dashboard" }));
    expect(screen.queryByRole("menu")).toBeNull();
  });
});

describe("keyword form", () => {
  let tracked: string[];
  beforeEach(() => {
    tracked = ["passport"];
  });

  function startWithKeywords() {
    return start({
      [`GET ${D}/keywords`]: () => ({
        json: tracked.map((term) => ({ term, series: [1], delta: 0 })),
      }),
      [`POST ${D}/keywords`]: (req) => {
        const term = String(req.json()?.term);
        if (tracked.some((t) => t.toLowerCase() === term.toLowerCase())) return { status: 409 };
        tracked.push(term);
        return { status: 201, json: { id: "k", term } };
      },
    });
  }

  it("tracks a new term, and keeps the form and text when it is already tracked", async () => {
    startWithKeywords();
    const keywords = await findCard("Tracked keywords");
    await within(keywords).findByText("passport");
    await userEvent.click(within(keywords).getByRole("button", { name: "Add term" }));
    const field = within(keywords).getByRole("textbox", { name: "Keyword to track" });
    expect(field).toHaveAttribute("maxlength", "80");
    expect(within(keywords).getByRole("button", { name: "Save" })).toBeDisabled();
    await userEvent.type(field, "  eviction ");
    await userEvent.click(within(keywords).getByRole("button", { name: "Save" }));
    expect(await within(keywords).findByText("eviction")).toBeInTheDocument();
    expect(within(keywords).queryByRole("textbox")).toBeNull();
    expect(
      shell.requests.filter((r) => r.key === `POST ${D}/keywords`).map((r) => r.json()),
    ).toEqual([{ term: "eviction" }]);

    await userEvent.click(within(keywords).getByRole("button", { name: "Add term" }));
    await userEvent.type(
      within(keywords).getByRole("textbox", { name: "Keyword to track" }),
      "Passport",
    );
    await userEvent.click(within(keywords).getByRole("button", { name: "Save" }));
    expect(await within(keywords).findByRole("alert")).toHaveTextContent(
      "That term is already tracked.",
    );
    expect(within(keywords).getByRole("textbox", { name: "Keyword to track" })).toHaveValue(
      "Passport",
    );

    fireEvent.keyDown(within(keywords).getByRole("textbox", { name: "Keyword to track" }), {
      key: "Escape",
    });
    expect(within(keywords).queryByRole("alert")).toBeNull();
    expect(within(keywords).getByRole("button", { name: "Add term" })).toBeInTheDocument();
  });

  it("says a refused session in place without leaving the screen", async () => {
    const app = start({ [`POST ${D}/keywords`]: () => ({ status: 401 }) });
    const keywords = await findCard("Tracked keywords");
    await userEvent.click(within(keywords).getByRole("button", { name: "Add term" }));
    await userEvent.type(
      within(keywords).getByRole("textbox", { name: "Keyword to track" }),
      "rent",
    );
    await userEvent.click(within(keywords).getByRole("button", { name: "Save" }));
    expect(await within(keywords).findByRole("alert")).toHaveTextContent(
      "Sign in again to save a keyword.",
    );
    expect(app.location()).toBe(PATH);
  });
});

describe("CSV export", () => {
  function captureDownloads() {
    const createObjectURL = vi.fn((_: Blob) => "blob:dashboard");
    URL.createObjectURL = createObjectURL;
    URL.revokeObjectURL = vi.fn();
    const clicked: HTMLAnchorElement[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicked.push(this);
    });
    return { clicked, blobs: () => createObjectURL.mock.calls.map((c) => c[0]) };
  }

  it("saves the staffer rows alone when only that card is ready, by button and by Ctrl+E", async () => {
    const downloads = captureDownloads();
    start({
      [`GET ${D}/channels`]: () => ({ status: 500 }),
      [`GET ${D}/keywords`]: () => ({ status: 500 }),
      [`GET ${D}/open-by-age`]: () => ({ status: 500 }),
      [`GET ${D}/open-by-issue`]: () => ({ status: 404 }),
    });
    const button = await screen.findByRole("button", { name: "Export CSV" }, { timeout: 10000 });
    await waitFor(() => expect(button).toBeEnabled());
    await userEvent.click(button);
    expect(downloads.clicked[0].download).toBe("pellam-dashboard.csv");
    const blob = downloads.blobs()[0];
    expect(blob.type).toBe("text/csv;charset=utf-8");
    expect(await blob.text()).toBe(
      [
        "section,label,value,detail",
        "staffer,Imogen Tasker,4,older than 30 days 6; median days 12.3",
        "staffer,Unassigned,2,older than 30 days ; median days ",
      ].join("\n"),
    );
    fireEvent.keyDown(document.body, { key: "e", ctrlKey: true });
    expect(downloads.clicked).toHaveLength(2);
    // Not while typing, and not with Shift.
    fireEvent.keyDown(document.body, { key: "E", ctrlKey: true, shiftKey: true });
    expect(downloads.clicked).toHaveLength(2);
  });

  it("has nothing to export while every card failed", async () => {
    const downloads = captureDownloads();
    const fail = () => ({ status: 500 });
    start({
      [`GET ${D}/channels`]: fail,
      [`GET ${D}/keywords`]: fail,
      [`GET ${D}/open-by-age`]: fail,
      [`GET ${D}/open-by-issue`]: fail,
      [`GET ${D}/open-by-staffer`]: fail,
    });
    await waitFor(
      () => expect(document.querySelectorAll('.ov-card[data-state="error"]')).toHaveLength(5),
      {
        timeout: 10000,
      },
    );
    expect(screen.getByRole("button", { name: "Export CSV" })).toBeDisabled();
    const event = new KeyboardEvent("keydown", {
      key: "e",
      ctrlKey: true,
      bubbles: true,
      cancelable: true,
    });
    document.body.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
    expect(downloads.clicked).toHaveLength(0);
  });
});

describe("without an office", () => {
  it("asks for one and sends nothing", async () => {
    shell = installFakeShell({});
    render(
      <MemoryRouter>
        <WorkspaceContext.Provider
          value={{
            user: demoUser,
            organizations: demoOrganizations,
            activeOrgId: null,
            summary: null,
            switchOrg: () => Promise.resolve(false),
          }}
        >
          <OverviewPage />
        </WorkspaceContext.Provider>
      </MemoryRouter>,
    );
    expect(screen.getByText("No office selected")).toBeInTheDocument();
    expect(screen.getByText("Choose an office to see the dashboard.")).toBeInTheDocument();
    expect(screen.queryByRole("region")).toBeNull();
    expect(shell.requests).toHaveLength(0);
  });
});
