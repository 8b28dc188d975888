import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { requestNewCase, setOpenNewCaseFlag } from "../lib/commands";
import { installFakeApi, json, type FakeApi, type FakeHandler, type FakeRequest } from "../test/fakeApi";
import { CommandHost } from "./CommandHost";
import { NewCaseDialog, type NewCaseDialogProps } from "./NewCaseDialog";

let api: FakeApi;
const baseHandler: FakeHandler = (req) => {
  if (req.path === "/api/crm/members") return json(200, [{ id: "u-1", name: "Dana Roy" }]);
  if (req.path === "/api/crm/constituents")
    return json(200, [{ id: "p-1", firstName: "Sam", lastName: "Lee", email: "sam@example.com", city: "Riverside", province: "ON" }]);
  if (req.path === "/api/crm/cases/suggestions") return json(200, { similarCases: [] });
  if (req.path === "/api/crm/cases" && req.method === "POST") return json(201, { id: "new-1" });
  return json(404, {});
};

beforeEach(() => {
  api = installFakeApi(baseHandler);
});
afterEach(() => {
  api.uninstall();
  vi.useRealTimers();
});

function renderDialog(props: Partial<NewCaseDialogProps> = {}) {
  const onCreated = vi.fn();
  const router = createMemoryRouter(
    [
      {
        path: "/",
        element: (
          <>
            <CommandHost />
            <NewCaseDialog organizationId="org-1" onCreated={onCreated} {...props} />
          </>
        ),
      },
      { path: "/login", element: <p>Sign-in page</p> },
    ],
    { initialEntries: ["/"] },
  );
  render(<RouterProvider router={router} />);
  return { onCreated, router };
}

const posts = (path: string) => api.requests.filter((req: FakeRequest) => req.method === "POST" && req.path === path);

async function openWithButton() {
  await userEvent.click(screen.getByRole("button", { name: /New case/ }));
  return screen.getByRole("dialog", { name: "New case" });
}

describe("validation and creation", () => {
  it("shows all three messages at once and sends nothing when Create is pressed empty", async () => {
    renderDialog();
    const dialog = await openWithButton();
    await userEvent.click(within(dialog).getByRole("button", { name: /Create case/ }));
    const alerts = within(dialog).getAllByRole("alert").map((node) => node.textContent);
    expect(alerts).toEqual(
      expect.arrayContaining([
        "Choose a constituent to create the case.",
        "Choose a contact method to create the case.",
        "Add a title to create the case.",
      ]),
    );
    expect(posts("/api/crm/cases")).toHaveLength(0);
  });

  it("creates a case for a new constituent named by a last name alone", async () => {
    const { onCreated } = renderDialog();
    const dialog = await openWithButton();
    await userEvent.click(within(dialog).getByRole("button", { name: "Constituent" }));
    await userEvent.click(await within(dialog).findByRole("button", { name: "New constituent" }));
    await userEvent.type(within(dialog).getByRole("textbox", { name: "Last name" }), "  Okafor ");
    await userEvent.click(within(dialog).getByRole("radio", { name: /Walk-in/ }));
    await userEvent.type(within(dialog).getByRole("textbox", { name: "Title" }), " Benefit clawback ");
    await userEvent.selectOptions(await within(dialog).findByRole("combobox", { name: "Assignee" }), "Dana Roy");
    await userEvent.click(within(dialog).getByRole("button", { name: /Create case/ }));
    await waitFor(() => expect(onCreated).toHaveBeenCalledWith("new-1"));
    expect(posts("/api/crm/cases")[0].body).toEqual({
      title: "Benefit clawback",
      priority: "normal",
      status: "need_more_info",
      contactMethod: "walk_in",
      constituent: { lastName: "Okafor", country: "Canada" },
      assignedToUserId: "u-1",
    });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it.each([
    ["a 422 about the contact method", json(422, { error: { message: "contactMethod is invalid" } }), "Choose a contact method to create the case."],
    ["a 400 about something else", json(400, { error: { message: "title too long" } }), "Could not create case."],
    ["no answer", "offline" as const, "Could not reach the server."],
    ["a 2xx without an id", json(201, {}), "Could not create case."],
  ])("shows the right message after %s", async (_label, answer, message) => {
    api.setHandler((req) => (req.method === "POST" && req.path === "/api/crm/cases" ? answer : baseHandler(req)));
    renderDialog({ constituent: { id: "p-1", preferredName: "Sam", firstName: null, lastName: null, email: null, phone: null, city: null, province: null } });
    const dialog = await openWithButton();
    await userEvent.click(within(dialog).getByRole("radio", { name: /Phone/ }));
    await userEvent.type(within(dialog).getByRole("textbox", { name: "Title" }), "Passport");
    await userEvent.click(within(dialog).getByRole("button", { name: /Create case/ }));
    expect(await within(dialog).findByText(message)).toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: /Create case/ })).toBeEnabled();
  });
});

describe("keys", () => {
  it("types a digit into a field, and picks the method with it elsewhere", async () => {
    renderDialog();
    const dialog = await openWithButton();
    const title = within(dialog).getByRole("textbox", { name: "Title" });
    await userEvent.type(title, "3");
    expect(title).toHaveValue("3");
    expect(within(dialog).getByRole("radio", { name: /Mail/ })).not.toBeChecked();
    fireEvent.keyDown(within(dialog).getByRole("button", { name: "Cancel" }), { key: "3" });
    expect(within(dialog).getByRole("radio", { name: /^Mail/ })).toBeChecked();
  });

  it("closes only the constituent picker on Escape, then the dialog", async () => {
    renderDialog();
    const dialog = await openWithButton();
    await userEvent.click(within(dialog).getByRole("button", { name: "Constituent" }));
    const search = within(dialog).getByRole("searchbox", { name: "Search constituents" });
    fireEvent.keyDown(search, { key: "Escape" });
    expect(within(dialog).queryByRole("searchbox", { name: "Search constituents" })).not.toBeInTheDocument();
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    fireEvent.keyDown(within(dialog).getByRole("textbox", { name: "Title" }), { key: "Escape" });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("chooses a constituent from the picker and submits with Mod+Enter", async () => {
    const { onCreated } = renderDialog();
    const dialog = await openWithButton();
    await userEvent.click(within(dialog).getByRole("button", { name: "Constituent" }));
    await userEvent.click(await within(dialog).findByRole("option", { name: /Sam Lee/ }));
    expect(within(dialog).getByRole("button", { name: "Constituent" })).toHaveTextContent("Sam Lee · Riverside, ON");
    await userEvent.type(within(dialog).getByRole("textbox", { name: "Title" }), "Passport");
    fireEvent.keyDown(within(dialog).getByRole("button", { name: "Cancel" }), { key: "1" });
    fireEvent.keyDown(within(dialog).getByRole("textbox", { name: "Title" }), { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(onCreated).toHaveBeenCalledWith("new-1"));
    expect(posts("/api/crm/cases")[0].body).toMatchObject({ constituentId: "p-1", contactMethod: "phone" });
  });
});

describe("keys wherever the focus is, and the focus kept inside", () => {
  it("answers Escape, Mod+Enter and 1–5 with the focus outside any field", async () => {
    const { onCreated } = renderDialog({ constituent: { id: "p-1", preferredName: "Sam", firstName: null, lastName: null, email: null, phone: null, city: null, province: null } });
    const dialog = await openWithButton();
    await userEvent.type(within(dialog).getByRole("textbox", { name: "Title" }), "Passport");
    // Keys on the document body: what a keydown is when nothing inside the dialog holds the focus.
    fireEvent.keyDown(document.body, { key: "4" });
    expect(within(dialog).getByRole("radio", { name: /Walk-in/ })).toBeChecked();
    fireEvent.keyDown(document.body, { key: "Enter", metaKey: true });
    await waitFor(() => expect(onCreated).toHaveBeenCalledWith("new-1"));
    expect(posts("/api/crm/cases")[0].body).toMatchObject({ contactMethod: "walk_in", title: "Passport" });

    await openWithButton();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("wraps Tab and Shift+Tab inside the dialog and gives the focus back on close", async () => {
    renderDialog();
    const opener = screen.getByRole("button", { name: /New case/ });
    const dialog = await openWithButton();
    const first = within(dialog).getByRole("button", { name: "Constituent" });
    const last = within(dialog).getByRole("button", { name: /Create case/ });
    act(() => last.focus());
    await userEvent.tab();
    expect(first).toHaveFocus();
    await userEvent.tab({ shift: true });
    expect(last).toHaveFocus();
    await userEvent.click(within(dialog).getByRole("button", { name: "Cancel" }));
    expect(opener).toHaveFocus();
  });

  it.each([
    ["Title", () => screen.getByRole("textbox", { name: "Title" })],
    ["the constituent search", () => screen.getByRole("searchbox", { name: "Search constituents" })],
  ])("a plain Enter in %s does not send the form", async (_name, field) => {
    renderDialog();
    const dialog = await openWithButton();
    await userEvent.click(within(dialog).getByRole("button", { name: "Constituent" }));
    await userEvent.type(field(), "Pass{Enter}");
    expect(field()).toHaveValue("Pass");
    expect(within(dialog).queryByRole("alert")).not.toBeInTheDocument();
    expect(posts("/api/crm/cases")).toHaveLength(0);
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });
});

describe("a refused session", () => {
  it.each([
    ["staff", "/api/crm/members", 401, true],
    ["staff", "/api/crm/members", 403, false],
    ["constituents", "/api/crm/constituents", 401, true],
    ["constituents", "/api/crm/constituents", 403, false],
  ])("loading %s from %s answered %i goes to sign-in: %s (else it offers a retry)", async (_name, path, status, signsIn) => {
    api.setHandler((req) => (req.path === path ? json(status, {}) : baseHandler(req)));
    renderDialog();
    await userEvent.click(screen.getByRole("button", { name: /New case/ }));
    if (signsIn) {
      expect(await screen.findByText("Sign-in page")).toBeInTheDocument();
      return;
    }
    const dialog = screen.getByRole("dialog", { name: "New case" });
    await userEvent.click(within(dialog).getByRole("button", { name: "Constituent" }));
    expect(await within(dialog).findByRole("button", { name: "Try again" })).toBeInTheDocument();
    expect(screen.queryByText("Sign-in page")).not.toBeInTheDocument();
  });

  it.each([
    ["asking for similar cases", "/api/crm/cases/suggestions"],
    ["creating the case", "/api/crm/cases"],
  ])("%s answered 403 goes to sign-in", async (_name, path) => {
    api.setHandler((req) => (req.method === "POST" && req.path === path ? json(403, {}) : baseHandler(req)));
    renderDialog({ constituent: { id: "p-1", preferredName: "Sam", firstName: null, lastName: null, email: null, phone: null, city: null, province: null } });
    const dialog = await openWithButton();
    await userEvent.click(within(dialog).getByRole("radio", { name: /Phone/ }));
    await userEvent.type(within(dialog).getByRole("textbox", { name: "Title" }), "Passport");
    if (path === "/api/crm/cases") await userEvent.click(within(dialog).getByRole("button", { name: /Create case/ }));
    expect(await screen.findByText("Sign-in page", {}, { timeout: 2000 })).toBeInTheDocument();
  });
});

describe("opening", () => {
  it("opens from the window event and cancels it", async () => {
    renderDialog();
    let handled = false;
    act(() => {
      handled = requestNewCase();
    });
    expect(handled).toBe(true);
    expect(await screen.findByRole("dialog", { name: "New case" })).toBeInTheDocument();
  });

  it("opens once from the session flag and takes it", async () => {
    setOpenNewCaseFlag();
    renderDialog();
    expect(await screen.findByRole("dialog", { name: "New case" })).toBeInTheDocument();
    expect(sessionStorage.getItem("pellam-open-new-case")).toBeNull();
  });

  it.each([
    ["Ctrl+N opens it", { ctrlKey: true }, true],
    ["Meta+N opens it", { metaKey: true }, true],
    ["Ctrl+Shift+N does not", { ctrlKey: true, shiftKey: true }, false],
    ["Ctrl+Alt+N does not", { ctrlKey: true, altKey: true }, false],
  ])("through the workspace key map, %s", async (_name, modifiers, opens) => {
    renderDialog();
    fireEvent.keyDown(document.body, { key: "n", ...modifiers });
    if (opens) expect(await screen.findByRole("dialog")).toBeInTheDocument();
    else expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("shows the Mod+N hint on the button only with the shortcut on", () => {
    renderDialog({ shortcut: true });
    expect(screen.getByRole("button", { name: /New case/ })).toHaveTextContent("CtrlN");
    cleanup();
    renderDialog({ shortcut: false });
    expect(screen.getByRole("button", { name: /New case/ })).not.toHaveTextContent("CtrlN");
  });

  it("keeps the preselected constituent when closed and reopened", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    renderDialog({ constituent: { id: "p-9", preferredName: "Ana Ruiz", firstName: null, lastName: null, email: null, phone: null, city: "Hull", province: "QC" } });
    fireEvent.click(screen.getByRole("button", { name: /New case/ }));
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await act(async () => {
      vi.advanceTimersByTime(200);
    });
    fireEvent.click(screen.getByRole("button", { name: /New case/ }));
    expect(screen.getByRole("button", { name: "Constituent" })).toHaveTextContent("Ana Ruiz · Hull, QC");
  });
});

describe("similar past cases", () => {
  it("waits for four characters, then asks once 500 ms after typing stops", async () => {
    vi.useFakeTimers();
    renderDialog();
    fireEvent.click(screen.getByRole("button", { name: /New case/ }));
    const title = screen.getByRole("textbox", { name: "Title" });
    fireEvent.change(title, { target: { value: "Pas" } });
    await act(async () => {
      vi.advanceTimersByTime(1000);
    });
    expect(screen.getByText("Updates as you type the title.")).toBeInTheDocument();
    expect(posts("/api/crm/cases/suggestions")).toHaveLength(0);

    fireEvent.change(title, { target: { value: "Pass" } });
    await act(async () => {
      vi.advanceTimersByTime(499);
    });
    expect(posts("/api/crm/cases/suggestions")).toHaveLength(0);
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(posts("/api/crm/cases/suggestions").map((req) => req.body)).toEqual([{ title: "Pass" }]);
  });

  it("lists the first three with whole percentages", async () => {
    api.setHandler((req) =>
      req.path === "/api/crm/cases/suggestions"
        ? json(200, {
            similarCases: Array.from({ length: 7 }, (_, i) => ({ caseId: `s${i}`, title: `Similar ${i}`, similarity: i === 0 ? 0.876 : 0.2 })),
          })
        : baseHandler(req),
    );
    renderDialog();
    const dialog = await openWithButton();
    await userEvent.type(within(dialog).getByRole("textbox", { name: "Title" }), "Passport");
    const list = await within(dialog).findByRole("list", { name: "Similar cases" }, { timeout: 2000 });
    expect(within(list).getAllByRole("listitem")).toHaveLength(3);
    expect(within(list).getByText("88%")).toBeInTheDocument();
    expect(within(list).getAllByText("Closed")).toHaveLength(3);
  });
});
