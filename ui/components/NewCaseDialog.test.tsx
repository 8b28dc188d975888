import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { requestNewCase, setOpenNewCaseFlag } from "../lib/commands";
import { installFakeApi, json, type FakeApi, type FakeHandler, type FakeRequest } from "../lib/inboxTesting";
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
      { path: "/", element: <NewCaseDialog organizationId="org-1" onCreated={onCreated} {...props} /> },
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
    [{ ctrlKey: true }, true, true],
    [{ ctrlKey: true, shiftKey: true }, true, false],
    [{ ctrlKey: true }, false, false],
  ])("Mod+N with %j and the shortcut %s opens: %s", async (modifiers, shortcut, opens) => {
    renderDialog({ shortcut });
    fireEvent.keyDown(window, { key: "n", ...modifiers });
    if (opens) expect(await screen.findByRole("dialog")).toBeInTheDocument();
    else expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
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
