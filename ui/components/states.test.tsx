import { afterEach, describe, expect, it, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { useState } from "react";
import { ErrorState, EmptyState, ListSkeleton, PageSkeleton } from "./states";
import { usePaneState, useResource } from "../lib/hooks";
import { redirectToLogin } from "../lib/load";
import { setBrowserOnline } from "../test/fakeShell";

afterEach(() => setBrowserOnline(true));

describe("ErrorState", () => {
  it("switches to the offline wording while offline, and back", async () => {
    const retry = vi.fn();
    render(<ErrorState title="Couldn't load cases" onRetry={retry} />);
    expect(screen.getByRole("alert")).toHaveTextContent("Couldn't load cases");
    expect(screen.getByRole("alert")).toHaveTextContent("Check the connection and try again.");
    setBrowserOnline(false);
    const status = screen.getByRole("status");
    expect(status).toHaveAttribute("data-state", "offline");
    expect(status).toHaveTextContent("You're offline");
    expect(status).toHaveTextContent("Reconnect, then try again.");
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(retry).toHaveBeenCalledTimes(1);
    setBrowserOnline(true);
    expect(screen.getByRole("alert")).toHaveAttribute("data-state", "error");
  });
});

describe("EmptyState and skeletons", () => {
  it("shows title, detail and action; compact leaves out the drawing", () => {
    const { container, rerender } = render(
      <EmptyState
        title="No matching pages"
        detail="Try another."
        action={<button>Clear</button>}
      />,
    );
    expect(screen.getByText("No matching pages")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Clear" })).toBeInTheDocument();
    expect(container.querySelector("svg")).not.toBeNull();
    rerender(<EmptyState compact title="No matching pages" />);
    expect(container.querySelector("svg")).toBeNull();
  });

  it.each([
    ["ListSkeleton", <ListSkeleton label="cases" rows={3} />, "Loading cases"],
    ["PageSkeleton", <PageSkeleton label="Pellam" />, "Loading Pellam"],
  ])("%s is a busy status region read as its label", (_name, element, text) => {
    render(element);
    const status = screen.getByRole("status");
    expect(status).toHaveAttribute("aria-busy", "true");
    expect(status).toHaveAttribute("data-state", "loading");
    expect(status).toHaveTextContent(text);
  });
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("usePaneState", () => {
  it("drops a slow answer that arrives after a retry started", async () => {
    const loads = [deferred<string>(), deferred<string>()];
    let call = 0;
    let api: ReturnType<typeof usePaneState<string>> | null = null;
    function Pane() {
      api = usePaneState(() => loads[call++].promise, []);
      const { state } = api;
      return <p>{state.status === "ready" ? state.data : state.status}</p>;
    }
    render(<Pane />);
    expect(screen.getByText("loading")).toBeInTheDocument();
    act(() => api!.retry());
    await act(async () => loads[1].resolve("fresh"));
    expect(screen.getByText("fresh")).toBeInTheDocument();
    await act(async () => loads[0].resolve("stale"));
    expect(screen.getByText("fresh")).toBeInTheDocument();
    act(() => api!.patch((d) => `${d}!`));
    expect(screen.getByText("fresh!")).toBeInTheDocument();
  });

  it("reloads when a dependency changes and reports errors as state", async () => {
    function Pane() {
      const [id, setId] = useState("a");
      const { state } = usePaneState(
        () => (id === "a" ? Promise.resolve("A") : Promise.reject(new Error("nope"))),
        [id],
      );
      return (
        <>
          <p>{state.status === "ready" ? state.data : state.status}</p>
          <button onClick={() => setId("b")}>b</button>
        </>
      );
    }
    render(<Pane />);
    expect(await screen.findByText("A")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "b" }));
    expect(await screen.findByText("error")).toBeInTheDocument();
  });
});

describe("useResource", () => {
  it("follows a redirect rejection with a replacing navigation", async () => {
    function Screen() {
      const { state } = useResource(() => Promise.reject(redirectToLogin()), []);
      return <p>{state.status}</p>;
    }
    const router = createMemoryRouter(
      [
        { path: "/record", element: <Screen /> },
        { path: "/login", element: <p>sign in</p> },
      ],
      { initialEntries: ["/", "/record"], initialIndex: 1 },
    );
    render(<RouterProvider router={router} />);
    expect(await screen.findByText("sign in")).toBeInTheDocument();
    expect(router.state.historyAction).toBe("REPLACE");
  });
});
