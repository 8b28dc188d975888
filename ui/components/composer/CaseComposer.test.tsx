import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useCommand } from "../../lib/commands";
import { composerKinds, type ComposerKind } from "../../lib/composer";
import {
  installFakeShell,
  setBrowserOnline,
  type FakeHandler,
  type FakeShell,
} from "../../test/fakeShell";
import { CommandHost } from "../CommandHost";
import { CaseComposer } from "./CaseComposer";
import { useComposer } from "./useComposer";

const caseDetail = {
  case: {
    id: "case-1",
    title: "Passport renewal before travel",
    status: "waiting_on_client",
    constituentFirstName: "Sam",
    constituentLastName: "Lee",
    constituentEmail: "sam@example.com",
  },
  notes: [],
  interactions: [],
  contacts: [{ id: "k-1", name: "Passport Office", organizationName: "IRCC" }],
};

/** A stand-in for the case page: its toolbar, commands and timeline around the sheet. */
function CasePageStandIn({ onSaved }: { onSaved: () => void }) {
  const composer = useComposer();
  const [detail, setDetail] = useState<unknown>(caseDetail);
  useCommand("reply", () => composer.open("reply"));
  useCommand("note", () => composer.open("note"));
  useCommand("call", () => composer.open("log_call"));
  useCommand("send", () => void composer.send());
  return (
    <main>
      <div role="toolbar" aria-label="Case actions">
        {composerKinds.map(({ value, label }) => (
          <button
            key={value}
            type="button"
            aria-description={
              composer.kind === value ? (composer.draftHint ?? undefined) : undefined
            }
            onClick={() => composer.open(value)}
          >
            {label}
          </button>
        ))}
        <button
          type="button"
          onClick={() =>
            composer.updateDraft({ templateName: "Passport follow-up", body: "Hello Sam," })
          }
        >
          Apply template
        </button>
      </div>
      {composer.draftHint && <p>{`${composer.kind}: ${composer.draftHint}`}</p>}
      <ul aria-label="Pending entries">
        {composer.pendingEntries.map((entry) => (
          <li key={entry.id}>
            {[entry.kind, entry.type, entry.author, entry.counterpart ?? "nobody", entry.body].join(
              " | ",
            )}
          </li>
        ))}
      </ul>
      <CaseComposer
        organizationId="org-north"
        caseDetail={detail}
        currentUserName="Dana Whitfield"
        controller={composer}
        onSaved={() => {
          onSaved();
          setDetail({ ...caseDetail });
        }}
      />
    </main>
  );
}

let shell: FakeShell | null = null;

afterEach(() => {
  setBrowserOnline(true);
  shell?.uninstall();
  shell = null;
});

function renderComposer(routes: Record<string, FakeHandler> = {}) {
  shell = installFakeShell(routes);
  const onSaved = vi.fn();
  const router = createMemoryRouter(
    [
      {
        path: "/dashboard/cases/:caseId",
        element: (
          <>
            <CommandHost />
            <CasePageStandIn onSaved={onSaved} />
          </>
        ),
      },
    ],
    { initialEntries: ["/dashboard/cases/case-1"] },
  );
  render(<RouterProvider router={router} />);
  return { shell, onSaved };
}

const sheet = (name: string) => screen.getByRole("dialog", { name });
const posted = () => shell!.requests.filter((r) => r.method === "POST");

async function openOn(kind: ComposerKind) {
  const label = composerKinds.find((k) => k.value === kind)!.label;
  const toolbar = screen.getByRole("toolbar", { name: "Case actions" });
  await userEvent.click(within(toolbar).getByRole("button", { name: label }));
  // The sheet focuses its text a moment after opening; typing elsewhere before
  // that would lose keystrokes to the move.
  const text = { reply: "Reply message", note: "Internal note", log_call: "Call description" }[
    kind
  ];
  await waitFor(() =>
    expect(within(sheet(label)).getByRole("textbox", { name: text })).toHaveFocus(),
  );
  return sheet(label);
}

describe("CaseComposer", () => {
  it.each<[string, ComposerKind, (s: HTMLElement) => Promise<void>, string, object, string]>([
    [
      "a reply with a subject to the constituent",
      "reply",
      async (s) => {
        await userEvent.type(within(s).getByRole("textbox", { name: "Subject" }), "Your file");
        await userEvent.type(
          within(s).getByRole("textbox", { name: "Reply message" }),
          "Hello Sam",
        );
      },
      "interactions",
      { type: "email", body: "Your file\n\nHello Sam" },
      "interaction | email | Dana Whitfield | nobody | Your file\n\nHello Sam",
    ],
    [
      "a note that sets a status",
      "note",
      async (s) => {
        await userEvent.type(within(s).getByRole("textbox", { name: "Internal note" }), "Private");
        await userEvent.selectOptions(
          within(s).getByRole("combobox", { name: "Then set status" }),
          "Review",
        );
      },
      "notes",
      { body: "Private", isPrivate: true, status: "review" },
      "note |  | Dana Whitfield | nobody | Private",
    ],
    [
      "a call to a new contact with only a name",
      "log_call",
      async (s) => {
        await userEvent.selectOptions(
          within(s).getByRole("combobox", { name: "Call with" }),
          "+ New contact…",
        );
        await userEvent.type(
          within(s).getByRole("textbox", { name: "New contact name (required)" }),
          " Al Ito ",
        );
        await userEvent.type(
          within(s).getByRole("textbox", { name: "Call description" }),
          "Talked",
        );
      },
      "interactions",
      { type: "phone_call", body: "Talked", newContact: { name: "Al Ito" } },
      "interaction | phone_call | Dana Whitfield | Al Ito | Talked",
    ],
    [
      "a call with a contact of the case",
      "log_call",
      async (s) => {
        await userEvent.selectOptions(
          within(s).getByRole("combobox", { name: "Call with" }),
          "Passport Office · IRCC",
        );
        await userEvent.type(
          within(s).getByRole("textbox", { name: "Call description" }),
          "Talked",
        );
      },
      "interactions",
      { type: "phone_call", body: "Talked", externalContactId: "k-1" },
      "interaction | phone_call | Dana Whitfield | Passport Office | Talked",
    ],
  ])(
    "saves %s, showing it as pending until the case loads again",
    async (_name, kind, fill, endpoint, body, pending) => {
      let answer: (value: { status: number }) => void = () => {};
      const { onSaved } = renderComposer({
        [`POST /api/crm/cases/case-1/${endpoint}`]: () =>
          new Promise((resolve) => (answer = resolve)),
      });
      const s = await openOn(kind);
      await fill(s);
      await userEvent.click(
        within(s).getByRole("button", { name: /^(Log reply|Save note|Log call)/ }),
      );

      expect(posted()).toHaveLength(1);
      expect(posted()[0].query.get("organizationId")).toBe("org-north");
      expect(posted()[0].json()).toEqual(body);
      expect(screen.getByRole("list", { name: "Pending entries" })).toHaveTextContent(pending, {
        normalizeWhitespace: false,
      });
      expect(s).not.toBeVisible();

      await act(async () => answer({ status: 201 }));
      await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
      expect(screen.queryAllByRole("listitem")).toHaveLength(0);
    },
  );

  it.each<[string, FakeHandler]>([
    ["a server error", () => ({ status: 500, json: { error: "boom" } })],
    ["no answer", () => "offline"],
  ])("restores the whole draft with its recipient after %s", async (_name, handler) => {
    const { onSaved } = renderComposer({ "POST /api/crm/cases/case-1/interactions": handler });
    const s = await openOn("reply");
    await userEvent.click(screen.getByRole("button", { name: "Apply template" }));
    await userEvent.type(within(s).getByRole("textbox", { name: "Subject" }), "Follow-up");
    await userEvent.type(within(s).getByRole("textbox", { name: "Reply message" }), " see you");
    await userEvent.selectOptions(
      within(s).getByRole("combobox", { name: "To" }),
      "+ New contact…",
    );
    await userEvent.type(
      within(s).getByRole("textbox", { name: "New contact name (required)" }),
      "Al",
    );
    await userEvent.type(within(s).getByRole("textbox", { name: "Organization" }), "City Hall");
    await userEvent.type(within(s).getByRole("textbox", { name: "Email" }), "al@city.test");
    await userEvent.type(within(s).getByRole("textbox", { name: "Phone" }), "555-0101");
    await userEvent.selectOptions(
      within(s).getByRole("combobox", { name: "Then set status" }),
      "Hold",
    );
    await userEvent.click(within(s).getByRole("button", { name: /^Log reply/ }));

    expect(await within(s).findByRole("alert")).toHaveTextContent(
      "Couldn't save — your draft was restored. Please try again.",
    );
    expect(s).toBeVisible();
    expect(onSaved).not.toHaveBeenCalled();
    expect(screen.queryAllByRole("listitem")).toHaveLength(0);
    expect(within(s).getByRole("textbox", { name: "Reply message" })).toHaveValue(
      "Hello Sam, see you",
    );
    expect(within(s).getByRole("textbox", { name: "Subject" })).toHaveValue("Follow-up");
    expect(within(s).getByText("Template: Passport follow-up")).toBeInTheDocument();
    expect(within(s).getByRole("combobox", { name: "To" })).toHaveDisplayValue("+ New contact…");
    expect(within(s).getByRole("textbox", { name: "New contact name (required)" })).toHaveValue(
      "Al",
    );
    expect(within(s).getByRole("textbox", { name: "Organization" })).toHaveValue("City Hall");
    expect(within(s).getByRole("textbox", { name: "Email" })).toHaveValue("al@city.test");
    expect(within(s).getByRole("textbox", { name: "Phone" })).toHaveValue("555-0101");
    expect(within(s).getByRole("combobox", { name: "Then set status" })).toHaveDisplayValue("Hold");

    // The retry goes to the same person with the same text.
    shell!.on("POST /api/crm/cases/case-1/interactions", () => ({ status: 201 }));
    await userEvent.click(within(s).getByRole("button", { name: /^Log reply/ }));
    await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
    const [first, retry] = posted().map((r) => r.json());
    expect(retry).toEqual(first);
    expect(retry).toMatchObject({
      newContact: {
        name: "Al",
        organizationName: "City Hall",
        email: "al@city.test",
        phone: "555-0101",
      },
      status: "hold",
    });
  });

  it.each<[string, FakeHandler]>([
    ["201 with the saved item", () => ({ status: 201, json: { id: "n-9" } })],
    ["204 without a body", () => ({ status: 204 })],
    ["200 with a body that is not JSON", () => ({ status: 200, text: "saved" })],
  ])("counts %s as saved", async (_name, handler) => {
    const { onSaved } = renderComposer({ "POST /api/crm/cases/case-1/notes": handler });
    const s = await openOn("note");
    await userEvent.type(within(s).getByRole("textbox", { name: "Internal note" }), "Done");
    await userEvent.click(within(s).getByRole("button", { name: /^Save note/ }));
    await waitFor(() => expect(onSaved).toHaveBeenCalledTimes(1));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(s).not.toBeVisible();
  });

  it("says the window is offline instead of the save error while it is", async () => {
    renderComposer({ "POST /api/crm/cases/case-1/notes": () => "offline" });
    const s = await openOn("note");
    await userEvent.type(within(s).getByRole("textbox", { name: "Internal note" }), "Later");
    setBrowserOnline(false);
    await userEvent.click(within(s).getByRole("button", { name: /^Save note/ }));
    expect(await within(s).findByRole("alert")).toHaveTextContent("You're offline");
    expect(within(s).getByRole("textbox", { name: "Internal note" })).toHaveValue("Later");
  });

  it("says a reply is logged, not e-mailed", async () => {
    renderComposer();
    const s = await openOn("reply");
    expect(within(s).getByRole("button", { name: /^Log reply/ })).toBeDisabled();
    expect(within(s).queryByRole("button", { name: /Send reply/ })).toBeNull();
    expect(s).toHaveTextContent("Replies are logged, not sent.");
  });

  it("sends once with Mod+Enter from the text, and with the send command from outside the sheet", async () => {
    renderComposer({ "POST /api/crm/cases/case-1/notes": () => ({ status: 201 }) });
    const s = await openOn("note");
    const text = within(s).getByRole("textbox", { name: "Internal note" });
    await waitFor(() => expect(text).toHaveFocus());
    await userEvent.type(text, "First");
    await userEvent.keyboard("{Control>}{Enter}{/Control}");
    await waitFor(() => expect(posted()).toHaveLength(1));

    await openOn("note");
    await userEvent.type(within(s).getByRole("textbox", { name: "Internal note" }), "Second");
    await userEvent.click(screen.getByRole("list", { name: "Pending entries" }));
    await userEvent.keyboard("{Control>}{Enter}{/Control}");
    await waitFor(() => expect(posted()).toHaveLength(2));
    expect(posted().map((r) => r.json()?.body)).toEqual(["First", "Second"]);
  });

  it("closes on Escape without the key going further, keeps the draft and lets N open the sheet on its kind", async () => {
    renderComposer();
    const heard = vi.fn();
    window.addEventListener("keydown", heard);
    const s = await openOn("reply");
    await userEvent.type(within(s).getByRole("textbox", { name: "Reply message" }), "Half written");
    heard.mockClear();
    await userEvent.keyboard("{Escape}");
    window.removeEventListener("keydown", heard);

    expect(heard).not.toHaveBeenCalled();
    expect(s).not.toBeVisible();
    expect(s).toHaveAttribute("inert");
    expect(screen.getByText("reply: Draft saved. Pick up where you left off.")).toBeInTheDocument();

    // The closed sheet is not an open dialog to the key map.
    await userEvent.click(screen.getByRole("list", { name: "Pending entries" }));
    await userEvent.keyboard("n");
    expect(sheet("Internal note")).toBeVisible();
    expect(screen.queryByText(/Draft saved/)).toBeNull();
    expect(
      within(sheet("Internal note")).getByRole("textbox", { name: "Internal note" }),
    ).toHaveValue("Half written");
  });

  it("refuses a draft with an unfilled merge field", async () => {
    renderComposer();
    const s = await openOn("reply");
    await userEvent.type(
      within(s).getByRole("textbox", { name: "Reply message" }),
      "Dear {{first_name}",
    );
    expect(within(s).getByRole("button", { name: /^Log reply/ })).toBeDisabled();
    await userEvent.keyboard("{Control>}{Enter}{/Control}");
    expect(within(s).getByRole("alert")).toHaveTextContent(
      "Fill the highlighted fields before sending.",
    );
    expect(posted()).toHaveLength(0);
  });
});
