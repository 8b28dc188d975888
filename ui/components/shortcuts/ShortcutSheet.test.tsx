import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { describe, expect, it } from "vitest";
import { OPEN_SHORTCUTS_EVENT } from "../../lib/commands";
import { CommandHost } from "../CommandHost";

function renderHost() {
  const router = createMemoryRouter(
    [
      {
        path: "*",
        element: (
          <>
            <CommandHost />
            <textarea aria-label="Message" />
          </>
        ),
      },
    ],
    { initialEntries: ["/dashboard/cases"] },
  );
  render(<RouterProvider router={router} />);
}

const sheet = () => screen.queryByRole("dialog", { name: "Keyboard shortcuts" });

describe("ShortcutSheet", () => {
  it("opens on ? with the focus, lists every key, and closes on ? again", async () => {
    renderHost();
    await userEvent.keyboard("?");
    const dialog = sheet()!;
    expect(dialog).toHaveFocus();
    expect(dialog).toHaveAttribute("data-shortcut-sheet");
    expect(within(dialog).getByRole("heading", { name: "Keyboard shortcuts" })).toBeInTheDocument();
    const groups = within(dialog).getAllByRole("region");
    expect(groups.map((g) => within(g).getByRole("heading").textContent)).toEqual([
      "Global",
      "In a list",
      "In a case",
    ]);
    expect(groups.map((g) => within(g).getAllByRole("listitem").length)).toEqual([5, 4, 7]);
    expect(within(groups[0]).getAllByRole("listitem")[0]).toHaveTextContent(
      /^Command palette(Ctrl|⌘)K$/,
    );
    expect(within(groups[2]).getAllByRole("listitem")[6]).toHaveTextContent(
      /^Send \/ save(Ctrl|⌘)↵$/,
    );

    await userEvent.keyboard("?");
    expect(sheet()).not.toBeInTheDocument();
  });

  it("types ? in a field instead of opening", async () => {
    renderHost();
    await userEvent.type(screen.getByRole("textbox", { name: "Message" }), "why?");
    expect(sheet()).not.toBeInTheDocument();
    expect(screen.getByRole("textbox", { name: "Message" })).toHaveValue("why?");
  });

  it("opens from the account menu's event, replacing the palette, and closes on Escape or a press outside", async () => {
    renderHost();
    await userEvent.keyboard("{Control>}k{/Control}");
    await screen.findByRole("dialog", { name: "Command palette" });
    window.dispatchEvent(new Event(OPEN_SHORTCUTS_EVENT));
    expect(await screen.findByRole("dialog", { name: "Keyboard shortcuts" })).toBeInTheDocument();
    expect(screen.queryByRole("dialog", { name: "Command palette" })).not.toBeInTheDocument();
    await userEvent.keyboard("{Escape}");
    expect(sheet()).not.toBeInTheDocument();

    window.dispatchEvent(new Event(OPEN_SHORTCUTS_EVENT));
    await screen.findByRole("dialog", { name: "Keyboard shortcuts" });
    await userEvent.pointer({
      keys: "[MouseLeft]",
      target: document.querySelector(".sheet-backdrop")!,
    });
    expect(sheet()).not.toBeInTheDocument();
  });

  it("is reached from the palette's footer, and Ctrl+K from the sheet opens the palette", async () => {
    renderHost();
    await userEvent.keyboard("{Control>}k{/Control}");
    await userEvent.click(await screen.findByRole("button", { name: /all shortcuts/ }));
    expect(sheet()).toHaveFocus();
    await userEvent.keyboard("{Control>}k{/Control}");
    expect(await screen.findByRole("dialog", { name: "Command palette" })).toBeInTheDocument();
    expect(sheet()).not.toBeInTheDocument();
  });
});
