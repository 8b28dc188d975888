import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setActiveOrgId } from "../lib/activeOrg";
import { runCommand } from "../lib/commands";
import { WorkspaceContext, type WorkspaceContextValue } from "../lib/workspace";
import { installFakeShell, type FakeHandler, type FakeShell } from "../test/fakeShell";
import { demoOrganizations, demoUser } from "../test/workspaceFixture";
import { Component, ErrorBoundary, loader } from "./cases.detail";

const CASE_PATH = "/api/crm/cases/case%201";

function caseDetail(overrides: Record<string, unknown> = {}) {
  return {
    case: {
      id: "case 1",
      reference: "P-000123",
      title: "Passport needed urgently",
      status: "call",
      priority: "urgent",
      contactMethod: "phone",
      category: "Passport",
      openedAt: "2025-03-14T15:02:00Z",
      dueAt: "2001-01-01T00:00:00Z",
      assignedToUserId: null,
      assignedToName: null,
      constituentFirstName: "Sam",
      constituentLastName: "Lee",
      ...overrides,
    },
    notes: [
      {
        id: "n1",
        body: "Called the passport office.",
        createdByName: "Dana Whitfield",
        createdAt: "2025-03-14T16:00:00Z",
      },
    ],
    interactions: [
      {
        id: "i1",
        type: "email",
        body: "Subject\n\nBody",
        staffName: "Dana Whitfield",
        externalContactName: "Sam Lee",
        occurredAt: "2025-03-14T16:05:00Z",
      },
    ],
    statusEvents: [],
    documents: [
      {
        id: "d/1",
        filename: "form.pdf",
        sizeBytes: 1536,
        uploadedByName: "Dana Whitfield",
        uploadedAt: "2025-03-14T16:20:00Z",
      },
    ],
    contacts: [],
    relatedCases: [],
  };
}

const workspace: WorkspaceContextValue = {
  user: demoUser,
  organizations: demoOrganizations,
  activeOrgId: "org-north",
  summary: null,
  switchOrg: async () => true,
};

let shell: FakeShell;
let detail: ReturnType<typeof caseDetail>;

function install(overrides: Record<string, FakeHandler> = {}) {
  shell = installFakeShell({
    [`GET ${CASE_PATH}`]: () => ({ json: detail }),
    [`GET ${CASE_PATH}/audit`]: () => ({ json: { entries: [] } }),
    "POST /api/crm/cases/suggestions": () => ({ json: { similarCases: [] } }),
    "GET /api/crm/members": () => ({
      json: [
        { id: "u1", name: "Dana Whitfield" },
        { id: "u2", name: "Sam Okafor" },
      ],
    }),
    ...overrides,
  });
}

function renderCase(path = "/dashboard/cases/case%201?queue=mine") {
  const router = createMemoryRouter(
    [
      { path: "/login", element: <p>Sign-in page</p> },
      { path: "/dashboard/cases", element: <p>Case list</p> },
      { path: "/dashboard/cases/:caseId", loader, Component, ErrorBoundary },
    ],
    { initialEntries: [path] },
  );
  render(
    <WorkspaceContext.Provider value={workspace}>
      <RouterProvider router={router} />
    </WorkspaceContext.Provider>,
  );
  return router;
}

const requestsTo = (key: string) => shell.requests.filter((r) => r.key === key);

async function openedCase() {
  await screen.findByRole("heading", { level: 1, name: "Passport needed urgently" });
}

beforeEach(() => {
  setActiveOrgId("org-north");
  detail = caseDetail();
});
afterEach(() => shell.uninstall());

describe("the case page", () => {
  it("shows the case with its crumbs, facts and timeline, the overdue date in red", async () => {
    install();
    renderCase();
    await openedCase();
    const crumbs = screen.getByRole("navigation", { name: "Breadcrumb" });
    expect(within(crumbs).getByRole("link", { name: "North Riding" })).toHaveAttribute(
      "href",
      "/dashboard",
    );
    expect(within(crumbs).getByRole("link", { name: "Cases" })).toHaveAttribute(
      "href",
      "/dashboard/cases?queue=mine",
    );
    expect(screen.getByRole("link", { name: "← Back to cases" })).toHaveAttribute(
      "href",
      "/dashboard/cases?queue=mine",
    );
    expect(screen.getByText("· Due", { exact: false })).toHaveAttribute("data-overdue", "true");
    expect(screen.getByRole("button", { name: "Assign" })).toBeInTheDocument();
    expect(screen.getByText("Dana Whitfield logged an email to Sam Lee")).toBeInTheDocument();
    expect(screen.getByText("Dana Whitfield attached a file")).toBeInTheDocument();
    expect(screen.getByRole("tab", { name: "Documents 1" })).toBeInTheDocument();
    expect(requestsTo(`GET ${CASE_PATH}`)[0].path).toBe(`${CASE_PATH}?organizationId=org-north`);
  });

  it.each([
    [404, "this case isn't available"],
    [500, "Couldn't load this case"],
  ])("a %i to the case shows its error view", async (status, title) => {
    install({ [`GET ${CASE_PATH}`]: () => ({ status }) });
    renderCase();
    expect(await screen.findByText(title)).toBeInTheDocument();
  });
});

describe("the status menu", () => {
  it("keeps the menu open with the refusal text on a 403", async () => {
    install({ [`PATCH ${CASE_PATH}`]: () => ({ status: 403 }) });
    renderCase();
    await openedCase();
    await userEvent.click(screen.getByRole("button", { name: /Update status/ }));
    await userEvent.click(screen.getByRole("menuitemradio", { name: "Hold" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "You can't change the status of this case.",
    );
    expect(screen.getByRole("menu", { name: "Set status" })).toBeInTheDocument();
    expect(requestsTo(`PATCH ${CASE_PATH}`)[0].json()).toEqual({ status: "hold" });
  });

  it("says a failed save could not be made", async () => {
    install({ [`PATCH ${CASE_PATH}`]: () => ({ status: 500 }) });
    renderCase();
    await openedCase();
    act(() => void runCommand("status"));
    await userEvent.click(await screen.findByRole("menuitemradio", { name: "Review" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Couldn't update the status.");
  });

  it("closes without sending anything when the current status is chosen", async () => {
    install();
    renderCase();
    await openedCase();
    await userEvent.click(screen.getByRole("button", { name: /Update status/ }));
    const current = screen.getByRole("menuitemradio", { name: "Call" });
    expect(current).toHaveAttribute("aria-checked", "true");
    await userEvent.click(current);
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();
    expect(requestsTo(`PATCH ${CASE_PATH}`)).toHaveLength(0);
  });

  it("closes on the key map's dismiss (Escape) and answers it only while open", async () => {
    install();
    renderCase();
    await openedCase();
    expect(runCommand("dismiss")).toBe(false);
    await userEvent.click(screen.getByRole("button", { name: /Update status/ }));
    expect(screen.getByRole("menu", { name: "Set status" })).toBeInTheDocument();
    act(() => void runCommand("dismiss"));
    expect(screen.queryByRole("menu")).not.toBeInTheDocument();
    expect(requestsTo(`PATCH ${CASE_PATH}`)).toHaveLength(0);
  });

  it("saves a new status, then loads the case and its audit log again", async () => {
    install({
      [`PATCH ${CASE_PATH}`]: () => {
        detail = caseDetail({ status: "hold" });
        return { json: {} };
      },
    });
    renderCase();
    await openedCase();
    const auditLoads = requestsTo(`GET ${CASE_PATH}/audit`).length;
    await userEvent.click(screen.getByRole("button", { name: /Update status/ }));
    await userEvent.click(screen.getByRole("menuitemradio", { name: "Hold" }));
    await waitFor(() => expect(screen.queryByRole("menu")).not.toBeInTheDocument());
    expect(await screen.findByText("Now Hold")).toBeInTheDocument();
    expect(requestsTo(`GET ${CASE_PATH}/audit`).length).toBeGreaterThan(auditLoads);
  });

  it("goes to sign-in on a 401", async () => {
    install({ [`PATCH ${CASE_PATH}`]: () => ({ status: 401 }) });
    const router = renderCase();
    await openedCase();
    await userEvent.click(screen.getByRole("button", { name: /Update status/ }));
    await userEvent.click(screen.getByRole("menuitemradio", { name: "Hold" }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/login"));
  });
});

describe("the assign listbox", () => {
  it("offers Assign to me on an unassigned case, and says when the assignment fails", async () => {
    install({ [`PATCH ${CASE_PATH}`]: () => ({ status: 500 }) });
    renderCase();
    await openedCase();
    await userEvent.click(screen.getByRole("button", { name: "Assign" }));
    const listbox = await screen.findByRole("listbox", { name: "Assign case to" });
    await within(listbox).findByRole("option", { name: /Sam Okafor/ });
    expect(within(listbox).queryByRole("option", { name: "Unassign" })).not.toBeInTheDocument();
    await userEvent.click(within(listbox).getByRole("option", { name: "Assign to me" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Couldn't assign. Try again.");
    expect(requestsTo(`PATCH ${CASE_PATH}`)[0].json()).toEqual({ assignedToUserId: "u1" });
  });

  it("offers Unassign but not Assign to me on a case of the current user, and filters by name", async () => {
    detail = caseDetail({ assignedToUserId: "u1", assignedToName: "Dana Whitfield" });
    install({ [`PATCH ${CASE_PATH}`]: () => ({ status: 204 }) });
    renderCase();
    await openedCase();
    // The page's handler is registered in an effect that may come after the heading.
    await waitFor(() => {
      let handled = false;
      act(() => {
        handled = runCommand("assign");
      });
      expect(handled).toBe(true);
    });
    const listbox = await screen.findByRole("listbox", { name: "Assign case to" });
    await within(listbox).findByRole("option", { name: /Dana Whitfield/ });
    expect(within(listbox).queryByRole("option", { name: "Assign to me" })).not.toBeInTheDocument();
    expect(within(listbox).getByRole("option", { name: /Dana Whitfield/ })).toHaveAttribute(
      "aria-selected",
      "true",
    );
    await userEvent.type(screen.getByRole("textbox", { name: "Find someone" }), "oka");
    expect(
      within(listbox)
        .getAllByRole("option")
        .map((o) => o.textContent),
    ).toEqual(["SOSam Okafor"]);
    await userEvent.clear(screen.getByRole("textbox", { name: "Find someone" }));
    await userEvent.click(within(listbox).getByRole("option", { name: "Unassign" }));
    await waitFor(() => expect(screen.queryByRole("listbox")).not.toBeInTheDocument());
    expect(requestsTo(`PATCH ${CASE_PATH}`)[0].json()).toEqual({ assignedToUserId: null });
  });

  it("shows a failed staff list with a retry that loads it again", async () => {
    let fail = true;
    install({
      "GET /api/crm/members": () =>
        fail ? { status: 500 } : { json: [{ id: "u2", name: "Sam Okafor" }] },
    });
    renderCase();
    await openedCase();
    await userEvent.click(screen.getByRole("button", { name: "Assign" }));
    expect(await screen.findByText("Couldn't load staff")).toBeInTheDocument();
    fail = false;
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(await screen.findByRole("option", { name: /Sam Okafor/ })).toBeInTheDocument();
  });
});

function fileOfSize(name: string, size: number): File {
  const file = new File(["x"], name, { type: "application/pdf" });
  // The state depends on the size alone; a small body keeps the test light.
  Object.defineProperty(file, "size", { value: size });
  return file;
}

describe("uploads", () => {
  it("sends a file of exactly 25 MB and marks one byte more without a request", async () => {
    install({ [`POST ${CASE_PATH}/documents`]: () => ({ status: 201, json: {} }) });
    renderCase();
    await openedCase();
    await userEvent.upload(screen.getByLabelText("Attach files"), [
      fileOfSize("exact.pdf", 26_214_400),
      fileOfSize("over.pdf", 26_214_401),
    ]);
    const uploads = await screen.findByRole("region", { name: "Uploads" });
    await waitFor(() =>
      expect(within(uploads).getByText("exact.pdf").parentElement).toHaveTextContent("Attached"),
    );
    expect(within(uploads).getByText("over.pdf").parentElement).toHaveTextContent(
      "Larger than 25 MB.",
    );
    const sent = requestsTo(`POST ${CASE_PATH}/documents`);
    expect(sent).toHaveLength(1);
    expect(sent[0].body).toMatchObject({
      kind: "form",
      parts: [{ kind: "file", name: "file", filename: "exact.pdf" }],
    });
    // The attached file brings a fresh load of the case.
    await waitFor(() => expect(requestsTo(`GET ${CASE_PATH}`).length).toBeGreaterThan(1));
  });

  it.each([
    [503, "File storage isn't set up on this server."],
    [413, "Larger than 25 MB."],
    [500, "Couldn't upload. Try again."],
  ])("shows a %i answer as %s", async (status, text) => {
    install({ [`POST ${CASE_PATH}/documents`]: () => ({ status }) });
    renderCase();
    await openedCase();
    await userEvent.upload(screen.getByLabelText("Attach files"), fileOfSize("scan.png", 10));
    await waitFor(() => expect(screen.getByText("scan.png").parentElement).toHaveTextContent(text));
  });

  it("a second batch drops the finished entries of the first but keeps those still uploading", async () => {
    let release: () => void = () => {};
    install({
      [`POST ${CASE_PATH}/documents`]: (req) => {
        const parts = req.body?.kind === "form" ? req.body.parts : [];
        const slow = parts.some((p) => p.kind === "file" && p.filename === "slow.pdf");
        return slow
          ? new Promise((resolve) => (release = () => resolve({ status: 201 })))
          : { status: 201 };
      },
    });
    renderCase();
    await openedCase();
    const input = screen.getByLabelText("Attach files");
    await userEvent.upload(input, [fileOfSize("slow.pdf", 10), fileOfSize("quick.pdf", 10)]);
    await waitFor(() =>
      expect(screen.getByText("quick.pdf").parentElement).toHaveTextContent("Attached"),
    );
    await userEvent.upload(input, fileOfSize("next.pdf", 10));
    await waitFor(() =>
      expect(screen.getByText("next.pdf").parentElement).toHaveTextContent("Attached"),
    );
    expect(screen.queryByText("quick.pdf")).not.toBeInTheDocument();
    expect(screen.getByText("slow.pdf").parentElement).toHaveTextContent("Uploading…");
    act(() => release());
    await waitFor(() =>
      expect(screen.getByText("slow.pdf").parentElement).toHaveTextContent("Attached"),
    );
  });

  it("takes files dropped anywhere on the case and shows the documents", async () => {
    install({ [`POST ${CASE_PATH}/documents`]: () => ({ status: 201 }) });
    renderCase();
    await openedCase();
    const section = screen.getByRole("region", { name: "Case" });
    const files = [fileOfSize("dropped.txt", 5)];
    fireEvent.dragOver(section, { dataTransfer: { types: ["Files"], files, dropEffect: "none" } });
    expect(screen.getByText("Drop to attach to this case")).toBeInTheDocument();
    fireEvent.drop(section, { dataTransfer: { types: ["Files"], files } });
    expect(screen.queryByText("Drop to attach to this case")).not.toBeInTheDocument();
    expect(screen.getByRole("tab", { name: /Documents/ })).toHaveAttribute("aria-selected", "true");
    await waitFor(() =>
      expect(screen.getByText("dropped.txt").parentElement).toHaveTextContent("Attached"),
    );
  });
});

describe("downloads", () => {
  it("saves the bytes under the document's name, or says the download failed", async () => {
    let fail = false;
    install({
      "GET /api/crm/documents/d%2F1/download": () =>
        fail ? { status: 500 } : { text: "PDF bytes" },
    });
    const createObjectURL = vi.fn(() => "blob:case-file");
    URL.createObjectURL = createObjectURL;
    URL.revokeObjectURL = vi.fn();
    const clicked: HTMLAnchorElement[] = [];
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicked.push(this);
    });
    try {
      renderCase();
      await openedCase();
      await userEvent.click(screen.getByRole("tab", { name: /Documents/ }));
      expect(screen.getByText("form.pdf").nextElementSibling).toHaveTextContent(
        /^2 KB · Dana Whitfield · /,
      );
      await userEvent.click(screen.getByRole("button", { name: "Download form.pdf" }));
      await waitFor(() => expect(clicked).toHaveLength(1));
      expect(clicked[0].download).toBe("form.pdf");
      const blob = (createObjectURL.mock.calls[0] as unknown as [Blob])[0];
      expect(await blob.text()).toBe("PDF bytes");

      fail = true;
      await userEvent.click(screen.getByRole("button", { name: "Download form.pdf" }));
      expect(await screen.findByRole("alert")).toHaveTextContent("Couldn't download form.pdf.");
      expect(clicked).toHaveLength(1);
      expect(screen.getByRole("button", { name: "Download form.pdf" })).toBeEnabled();
    } finally {
      click.mockRestore();
    }
  });
});

describe("the contact method", () => {
  it("records the change in the audit log, pending until the server shows it", async () => {
    install({
      [`PATCH ${CASE_PATH}`]: () => ({ json: { ok: true } }),
      [`GET ${CASE_PATH}/audit`]: () => ({ status: 404 }),
    });
    renderCase();
    await openedCase();
    await userEvent.click(screen.getByRole("radio", { name: /Walk-in/ }));
    const log = screen.getByRole("region", { name: "Audit log" });
    expect(
      await within(log).findByText("Dana Whitfield changed contact method from Phone to Walk-in"),
    ).toBeInTheDocument();
    expect(within(log).getByText("Pending")).toBeInTheDocument();
    expect(requestsTo(`PATCH ${CASE_PATH}`).map((r) => r.json())).toEqual([
      { contactMethod: "walk_in" },
    ]);
  });

  it("says when the change could not be saved, and sends nothing for the shown method", async () => {
    install({ [`PATCH ${CASE_PATH}`]: () => ({ status: 500 }) });
    renderCase();
    await openedCase();
    await userEvent.click(screen.getByRole("radio", { name: /Phone/ }));
    expect(requestsTo(`PATCH ${CASE_PATH}`)).toHaveLength(0);
    await userEvent.click(screen.getByRole("radio", { name: /Email/ }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Couldn't update the contact method.",
    );
    expect(screen.getByRole("radio", { name: /Phone/ })).toHaveAttribute("aria-checked", "true");
  });
});

describe("the composer on the page", () => {
  it("opens on the kind of each command and toolbar button; status then focuses its status choice", async () => {
    install({ [`POST ${CASE_PATH}/notes`]: () => new Promise(() => {}) });
    renderCase();
    await openedCase();
    act(() => void runCommand("call"));
    expect(await screen.findByRole("dialog", { name: "Log call" })).toBeVisible();
    await userEvent.click(screen.getByRole("button", { name: "Internal note" }));
    const sheet = await screen.findByRole("dialog", { name: "Internal note" });
    act(() => void runCommand("status"));
    await waitFor(() =>
      expect(within(sheet).getByRole("combobox", { name: /Then set status/ })).toHaveFocus(),
    );
    expect(screen.queryByRole("menu", { name: "Set status" })).not.toBeInTheDocument();

    // A note being saved shows in the timeline at once, marked as saving.
    await userEvent.type(
      within(sheet).getByRole("textbox", { name: "Internal note" }),
      "Rang the landlord",
    );
    act(() => void runCommand("send"));
    const pending = await waitFor(() => {
      const item = document.querySelector<HTMLElement>("li.timeline-pending");
      expect(item).not.toBeNull();
      return item!;
    });
    expect(pending).toHaveTextContent("Dana Whitfield added an internal note");
    expect(within(pending).getByText("Saving…")).toBeInTheDocument();
  });
});

describe("the labels row", () => {
  it("shows the case's labels and loads the case again after one is removed", async () => {
    const labels = [
      { id: "l 1", name: "Housing/Eviction", group: "Housing", tag: "Eviction", color: "#E0609A" },
    ];
    detail = { ...caseDetail(), labels } as typeof detail;
    install({ [`DELETE ${CASE_PATH}/labels/l%201`]: () => ({ status: 204 }) });
    renderCase();
    await openedCase();
    const row = screen.getByRole("group", { name: "Labels" });
    await userEvent.click(
      within(row).getByRole("button", { name: "Remove label Housing/Eviction" }),
    );
    await waitFor(() => expect(requestsTo(`GET ${CASE_PATH}`).length).toBeGreaterThan(1));
    expect(requestsTo(`DELETE ${CASE_PATH}/labels/l%201`)).toHaveLength(1);
  });
});
