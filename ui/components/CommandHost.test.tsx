import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { describe, expect, it, vi } from "vitest";
import { useCommand } from "../lib/commands";
import { CommandHost } from "./CommandHost";

function Screen({ onNext, onOpen }: { onNext: () => void; onOpen: () => void }) {
  useCommand("next", onNext);
  useCommand("open", onOpen);
  return (
    <div>
      <input aria-label="Search" />
      <button type="button">Board</button>
    </div>
  );
}

function renderHost(onNext = vi.fn(), onOpen = vi.fn()) {
  const router = createMemoryRouter(
    [
      {
        path: "/dashboard/*",
        element: (
          <>
            <CommandHost />
            <Screen onNext={onNext} onOpen={onOpen} />
          </>
        ),
      },
      { path: "/dashboard/settings/labels", element: <p>Labels page</p> },
    ],
    { initialEntries: ["/dashboard/cases"] },
  );
  render(<RouterProvider router={router} />);
  return { router, onNext, onOpen };
}

describe("CommandHost", () => {
  it("runs the showing screen's commands from J and Enter, but not while typing", async () => {
    const { onNext, onOpen } = renderHost();
    await userEvent.keyboard("j");
    await userEvent.keyboard("{Enter}");
    expect(onNext).toHaveBeenCalledTimes(1);
    expect(onOpen).toHaveBeenCalledTimes(1);

    await userEvent.click(screen.getByRole("textbox", { name: "Search" }));
    await userEvent.keyboard("j");
    expect(onNext).toHaveBeenCalledTimes(1);
  });

  it("moves to the labels page with Ctrl+, and asks for a new case with Ctrl+N", async () => {
    const { router } = renderHost();
    await userEvent.keyboard("{Control>},{/Control}");
    expect(router.state.location.pathname).toBe("/dashboard/settings/labels");

    await act(() => router.navigate("/dashboard/cases"));
    await screen.findByRole("button", { name: "Board" });
    const heard = vi.fn((event: Event) => event.preventDefault());
    window.addEventListener("pellam-open-new-case", heard);
    await userEvent.keyboard("{Control>}n{/Control}");
    window.removeEventListener("pellam-open-new-case", heard);
    expect(heard).toHaveBeenCalled();
    expect(router.state.location.pathname).toBe("/dashboard/cases");
  });
});
