import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { ACTIVE_ORG_KEY } from "../lib/activeOrg";
import type { LabelRecord } from "../lib/labels";
import { installFakeShell, type FakeHandler, type FakeShell } from "../test/fakeShell";
import { renderApp } from "../test/renderApp";
import { signedInHandlers } from "../test/workspaceFixture";

const PATH = "/dashboard/settings/labels";

function record(id: string, name: string, extra: Partial<LabelRecord> = {}): LabelRecord {
  const slash = name.indexOf("/");
  return {
    id,
    name,
    group: slash > 0 ? name.slice(0, slash) : null,
    tag: slash > 0 ? name.slice(slash + 1) : name,
    color: null,
    description: null,
    caseCount: 0,
    constituentCount: 0,
    ...extra,
  };
}

let shell: FakeShell;
let labels: LabelRecord[];

function start(office: "org-north" | "org-south", overrides: Record<string, FakeHandler> = {}) {
  window.sessionStorage.setItem(ACTIVE_ORG_KEY, office);
  shell = installFakeShell(
    signedInHandlers({
      "GET /api/crm/labels": () => ({ json: { labels } }),
      ...overrides,
    }),
  );
  return renderApp(PATH);
}

const listLoads = () => shell.requests.filter((r) => r.key === "GET /api/crm/labels").length;
const posts = () =>
  shell.requests.filter((r) => r.key === "POST /api/crm/labels").map((r) => r.json());

// The route module is loaded lazily on the first visit; loading it here first
// keeps that (slow on a busy machine) out of the first test's waits.
beforeAll(async () => {
  await import("./labels");
}, 60000);

beforeEach(() => {
  labels = [
    record("l1", "housing/Eviction", {
      color: "#E0609A",
      description: "Notice to end tenancy.",
      caseCount: 2,
      constituentCount: 1,
    }),
    record("l2", "Housing/Repairs", { color: "#F07A5A", caseCount: 1 }),
    record("l3", "Benefits/Pension"),
    record("l4", "Follow-up", { color: "#7B3FC4", description: "Call back this week." }),
  ];
});

afterEach(() => {
  shell.uninstall();
  vi.restoreAllMocks();
});

/** Waits for the screen's cards. */
async function cards() {
  const region = await screen.findByRole("region", { name: "Benefits" }, { timeout: 10000 });
  expect(screen.getByRole("heading", { name: "Labels" })).toBeInTheDocument();
  return region.parentElement as HTMLElement;
}

const cardNames = (list: HTMLElement) =>
  within(list)
    .queryAllByRole("region")
    .map((r) => r.getAttribute("aria-label"));

describe("the labels screen", () => {
  it("lists one card per group, loose labels last, with counts and uses", async () => {
    start("org-north");
    const list = await cards();
    expect(cardNames(list)).toEqual(["Benefits", "housing", "Odds & ends"]);
    expect(screen.getByText("4 labels in 2 groups")).toBeInTheDocument();
    expect(screen.getByRole("navigation", { name: "Breadcrumb" })).toHaveTextContent(
      "North Riding/Settings/Labels",
    );
    const housing = screen.getByRole("region", { name: "housing" });
    expect(
      within(housing).getByRole("button", { name: /housing\s*2 labels\s*pick one/ }),
    ).toHaveAttribute("aria-expanded", "true");
    expect(within(housing).getByText("2 cases · 1 constituent")).toBeInTheDocument();
    expect(within(housing).getByText("1 case")).toBeInTheDocument();
    expect(
      within(screen.getByRole("region", { name: "Odds & ends" })).getByText("mix & match"),
    ).toBeInTheDocument();
    expect(
      within(screen.getByRole("region", { name: "Benefits" })).getByText("Not used yet"),
    ).toBeInTheDocument();
  });

  it.each([
    ["an admin", "org-north" as const, true],
    ["a member", "org-south" as const, false],
  ])("%s may make labels; only an admin sees Edit and Delete", async (_, office, admin) => {
    start(office);
    await cards();
    expect(screen.getByRole("button", { name: "New group" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "New label" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Add a label to housing" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Add a loose label" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Edit Follow-up" }) !== null).toBe(admin);
    expect(screen.queryByRole("button", { name: "Delete Follow-up" }) !== null).toBe(admin);
  });

  it("filters by name or description and folds cards to their chips", async () => {
    const user = userEvent.setup();
    start("org-north");
    const list = await cards();
    const filter = screen.getByRole("searchbox", { name: "Filter labels" });
    await user.type(filter, "  CALL back ");
    expect(cardNames(list)).toEqual(["Odds & ends"]);
    await user.clear(filter);
    await user.type(filter, "zebra");
    expect(screen.getByText("No matching labels")).toBeInTheDocument();
    expect(screen.getByText("Try a different word.")).toBeInTheDocument();
    await user.clear(filter);

    const housing = screen.getByRole("region", { name: "housing" });
    await user.click(within(housing).getByRole("button", { expanded: true }));
    expect(within(housing).queryByRole("listitem")).toBeNull();
    expect(within(housing).queryByRole("button", { name: "Add a label to housing" })).toBeNull();
    expect(within(housing).getByTitle("Housing/Repairs")).toBeInTheDocument();
  });

  it("shows the empty screen, and a failed list with a retry", async () => {
    const user = userEvent.setup();
    start("org-north", { "GET /api/crm/labels": () => ({ status: 500 }) });
    expect(await screen.findByText("Couldn't load labels")).toBeInTheDocument();
    labels = [];
    shell.on("GET /api/crm/labels", () => ({ json: { labels } }));
    await user.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("No labels yet")).toBeInTheDocument();
    expect(
      screen.getByText("Make one here, or type a new name when you tag a case."),
    ).toBeInTheDocument();
  });

  it("sends a refused session to sign-in", async () => {
    const app = start("org-north", { "GET /api/crm/labels": () => ({ status: 401 }) });
    await app.settledAt("/login");
  });
});

describe("making and editing a label", () => {
  it("makes a label in a group with a colour and a description, then reloads the list", async () => {
    const user = userEvent.setup();
    start("org-north", { "POST /api/crm/labels": () => ({ status: 201, json: {} }) });
    await cards();
    await user.click(screen.getByRole("button", { name: "Add a label to housing" }));
    const dialog = screen.getByRole("dialog", { name: "Make a label" });
    expect(within(dialog).getByRole("combobox", { name: "Group (optional)" })).toHaveValue(
      "housing",
    );
    expect(within(dialog).getByText("Your label shows up here")).toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: "Make label" })).toBeDisabled();

    await user.type(within(dialog).getByRole("textbox", { name: "Name" }), " Mould ");
    expect(within(dialog).getByTitle("housing/Mould")).toBeInTheDocument();
    expect(within(dialog).getByText(/Labels in “housing” are pick-one/)).toBeInTheDocument();
    await user.type(
      within(dialog).getByRole("textbox", { name: "Description (optional)" }),
      "  Damp flats. ",
    );
    await user.click(within(dialog).getByRole("radio", { name: "Colour #3FA89A" }));
    await user.click(within(dialog).getByRole("button", { name: "Make label" }));

    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(posts()).toEqual([
      { name: "housing/Mould", color: "#3FA89A", description: "Damp flats." },
    ]);
    expect(
      shell.requests.find((r) => r.key === "POST /api/crm/labels")?.query.get("organizationId"),
    ).toBe("org-north");
    await waitFor(() => expect(listLoads()).toBe(2));
  });

  it("refuses names that nest too deep, with the warning, and saves on Enter otherwise", async () => {
    const user = userEvent.setup();
    start("org-north", { "POST /api/crm/labels": () => ({ status: 201 }) });
    await cards();
    await user.click(screen.getByRole("button", { name: "New label" }));
    const dialog = screen.getByRole("dialog", { name: "Make a label" });
    const name = within(dialog).getByRole("textbox", { name: "Name" });
    await user.type(name, "a/b");
    expect(within(dialog).getByRole("combobox", { name: "Group (optional)" })).toHaveValue("");
    await user.type(within(dialog).getByRole("combobox", { name: "Group (optional)" }), "Stage");
    expect(name).toHaveAttribute("aria-invalid", "true");
    expect(within(dialog).getByText(/Labels nest one level deep/)).toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: "Make label" })).toBeDisabled();
    await user.clear(name);
    await user.type(name, "Urgent{Enter}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(posts()).toEqual([{ name: "Stage/Urgent", color: null, description: null }]);
  });

  it.each([
    [409, "A label with that name already exists."],
    [
      422,
      "Some records already have another “Benefits” label. A record can carry only one label per group, so tidy those up first.",
    ],
    [500, "Couldn't save the label. Try again."],
    [403, "Couldn't save the label. Try again."],
    ["offline" as const, "Couldn't save the label. Check the connection."],
  ])("an edit answered %s keeps the dialog open with its message", async (answer, message) => {
    const user = userEvent.setup();
    start("org-north", {
      "PATCH /api/crm/labels/l1": () => (answer === "offline" ? "offline" : { status: answer }),
    });
    await cards();
    await user.click(screen.getByRole("button", { name: "Edit housing/Eviction" }));
    const dialog = screen.getByRole("dialog", { name: "Edit label" });
    const group = within(dialog).getByRole("combobox", { name: "Group (optional)" });
    expect(group).toHaveValue("housing");
    expect(within(dialog).getByRole("textbox", { name: "Name" })).toHaveValue("Eviction");
    expect(within(dialog).getByRole("radio", { name: "Colour #E0609A" })).toHaveAttribute(
      "aria-checked",
      "true",
    );
    await user.clear(group);
    await user.type(group, "  Benefits ");
    await user.click(within(dialog).getByRole("button", { name: "Save" }));
    expect(await within(dialog).findByRole("alert")).toHaveTextContent(message);
    expect(screen.getByRole("dialog", { name: "Edit label" })).toBeInTheDocument();
    const sent = shell.requests.find((r) => r.method === "PATCH");
    expect(sent?.json()).toEqual({
      name: "Benefits/Eviction",
      color: "#E0609A",
      description: "Notice to end tenancy.",
    });
  });

  it("closes on Cancel, Close and the backdrop without sending anything", async () => {
    const user = userEvent.setup();
    start("org-north");
    await cards();
    for (const close of [
      () => user.click(screen.getByRole("button", { name: "Cancel" })),
      () => user.click(screen.getByRole("button", { name: "Close" })),
      () => user.click(document.querySelector(".dialog-backdrop") as HTMLElement),
    ]) {
      await user.click(screen.getByRole("button", { name: "New label" }));
      expect(screen.getByRole("dialog")).toBeInTheDocument();
      await close();
      expect(screen.queryByRole("dialog")).toBeNull();
    }
    expect(shell.requests.filter((r) => r.method !== "GET")).toEqual([]);
  });

  it("keeps Tab inside the dialog and gives the focus back to its button on Escape", async () => {
    const user = userEvent.setup();
    start("org-north");
    await cards();
    const opener = screen.getByRole("button", { name: "New label" });
    await user.click(opener);
    const dialog = screen.getByRole("dialog", { name: "Make a label" });
    expect(dialog).toContainElement(document.activeElement as HTMLElement);
    const visited = new Set<Element | null>();
    for (let i = 0; i < 30; i++) {
      await user.tab();
      visited.add(document.activeElement);
      expect(dialog).toContainElement(document.activeElement as HTMLElement);
    }
    await user.tab({ shift: true });
    expect(dialog).toContainElement(document.activeElement as HTMLElement);
    expect(visited.size).toBeGreaterThan(3);
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(opener).toHaveFocus();
  });
});

describe("making a group", () => {
  it("makes one label per distinct name, in order", async () => {
    const user = userEvent.setup();
    start("org-north", { "POST /api/crm/labels": () => ({ status: 201 }) });
    await cards();
    await user.click(screen.getByRole("button", { name: "New group" }));
    const dialog = screen.getByRole("dialog", { name: "Make a group" });
    expect(within(dialog).getByText("Your labels show up here")).toBeInTheDocument();
    await user.type(
      within(dialog).getByRole("textbox", { name: "Labels in this group (comma or one per line)" }),
      "Eviction, repairs{Enter}Eviction,, Repairs",
    );
    expect(within(dialog).getByTitle("Group/Eviction")).toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: "Make group with 2" })).toBeDisabled();
    await user.type(within(dialog).getByRole("combobox", { name: "Group" }), " Tenancy ");
    await user.click(within(dialog).getByRole("radio", { name: "Colour #4A9AD1" }));
    await user.click(within(dialog).getByRole("button", { name: "Make group with 2" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(posts()).toEqual([
      { name: "Tenancy/Eviction", color: "#4A9AD1", description: null },
      { name: "Tenancy/repairs", color: "#4A9AD1", description: null },
    ]);
  });

  it("a group with a slash is refused with the warning", async () => {
    const user = userEvent.setup();
    start("org-north");
    await cards();
    await user.click(screen.getByRole("button", { name: "New group" }));
    const dialog = screen.getByRole("dialog", { name: "Make a group" });
    await user.type(within(dialog).getByRole("combobox", { name: "Group" }), "A/B");
    await user.type(within(dialog).getByRole("textbox", { name: /Labels in this group/ }), "One");
    expect(within(dialog).getByText(/Labels nest one level deep/)).toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: "Make group with 1" })).toBeDisabled();
  });

  it.each([
    [
      "a name that exists already is left as it was and named",
      { Repairs: 409 },
      ["Eviction", "Repairs", "Subsidy"],
      "Already existed, so left as they were: Repairs.",
    ],
    [
      "a failure stops the loop",
      { Repairs: 500 },
      ["Eviction", "Repairs"],
      "Couldn't save every label. Check the connection and try again.",
    ],
  ])("%s, the list is reloaded and the dialog stays", async (_, refusals, sent, message) => {
    const user = userEvent.setup();
    const statuses = refusals as Record<string, number>;
    start("org-north", {
      "POST /api/crm/labels": (req) => ({
        status: statuses[String(req.json()?.name).split("/")[1]] ?? 201,
      }),
    });
    await cards();
    await user.click(screen.getByRole("button", { name: "New group" }));
    const dialog = screen.getByRole("dialog", { name: "Make a group" });
    await user.type(within(dialog).getByRole("combobox", { name: "Group" }), "Housing");
    await user.type(
      within(dialog).getByRole("textbox", { name: /Labels in this group/ }),
      "Eviction, Repairs, Subsidy",
    );
    await user.click(within(dialog).getByRole("button", { name: "Make group with 3" }));
    expect(await within(dialog).findByRole("alert")).toHaveTextContent(message);
    expect(posts().map((b) => b?.name)).toEqual(sent.map((n) => `Housing/${n}`));
    await waitFor(() => expect(listLoads()).toBe(2));
    expect(screen.getByRole("dialog", { name: "Make a group" })).toBeInTheDocument();
  });
});

describe("deleting a label", () => {
  it("asks with the number of records it leaves, then deletes and reloads", async () => {
    const user = userEvent.setup();
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(true);
    start("org-north", { "DELETE /api/crm/labels/l1": () => ({ status: 204 }) });
    await cards();
    await user.click(screen.getByRole("button", { name: "Delete housing/Eviction" }));
    expect(confirm).toHaveBeenCalledWith(
      'Delete "housing/Eviction"? It will be removed from 3 records.',
    );
    await waitFor(() => expect(listLoads()).toBe(2));
    expect(shell.requests.find((r) => r.method === "DELETE")?.path).toBe(
      "/api/crm/labels/l1?organizationId=org-north",
    );
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("sends nothing when the question is declined", async () => {
    const user = userEvent.setup();
    vi.spyOn(window, "confirm").mockReturnValue(false);
    start("org-north");
    await cards();
    await user.click(screen.getByRole("button", { name: "Delete Follow-up" }));
    expect(shell.requests.filter((r) => r.method === "DELETE")).toEqual([]);
  });

  it("says so in one line when the server refuses", async () => {
    const user = userEvent.setup();
    vi.spyOn(window, "confirm").mockReturnValue(true);
    start("org-north", { "DELETE /api/crm/labels/l4": () => ({ status: 500 }) });
    await cards();
    await user.click(screen.getByRole("button", { name: "Delete Follow-up" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Couldn't delete “Follow-up”. Try again.",
    );
    expect(listLoads()).toBe(1);
  });
});
