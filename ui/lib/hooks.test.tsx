import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { afterEach, describe, expect, it, vi } from "vitest";
import { signInLocation, useLoad, type LoadOptions, type SignInRule } from "./hooks";
import { LOGIN_REQUIRED_FLAG, redirectToLogin } from "./load";

const refused = (status: number) => Object.assign(new Error("refused"), { reason: "unauthorized", status });

afterEach(() => {
  sessionStorage.clear();
  vi.useRealTimers();
});

describe("signInLocation", () => {
  it.each<[string, SignInRule, unknown, string | null]>([
    ["a 401 under on-401-or-403", "on-401-or-403", refused(401), "/login"],
    ["a 403 under on-401-or-403", "on-401-or-403", refused(403), "/login"],
    ["a 401 under on-401", "on-401", refused(401), "/login"],
    ["a 403 under on-401 shows in place", "on-401", refused(403), null],
    ["a 401 under never shows in place", "never", refused(401), null],
    ["a 500 shows in place", "on-401-or-403", refused(500), null],
    ["an error without a status shows in place", "on-401-or-403", new Error("offline"), null],
    ["a thrown redirect is followed", "on-401", redirectToLogin(), "/login"],
    ["a thrown redirect under never shows in place", "never", redirectToLogin(), null],
  ])("%s", (_name, rule, error, expected) => {
    expect(signInLocation(rule, error)).toBe(expected);
  });

  it("forgets the case data and marks sign-in as required only when it sends the window there", () => {
    sessionStorage.setItem("pellam-case-status", "{}");
    expect(signInLocation("on-401", refused(403))).toBeNull();
    expect(sessionStorage.getItem("pellam-case-status")).toBe("{}");
    signInLocation("on-401-or-403", refused(403));
    expect(sessionStorage.getItem("pellam-case-status")).toBeNull();
    expect(sessionStorage.getItem(LOGIN_REQUIRED_FLAG)).toBe("1");
  });
});

function renderLoad(
  load: (input: string) => Promise<string>,
  options: Omit<LoadOptions, "enabled"> & { enabledFor?: (input: string) => boolean; renders?: string[] },
) {
  function Pane() {
    const [input, setInput] = useState("a");
    const { state } = useLoad(() => load(input), [input], { ...options, enabled: options.enabledFor?.(input) ?? true });
    options.renders?.push(`${input}: ${state.status === "ready" ? state.data : state.status}`);
    return (
      <>
        <p data-testid="state">{state.status === "ready" ? state.data : state.status === "error" ? `error ${String(state.error)}` : state.status}</p>
        <input aria-label="input" value={input} onChange={(event) => setInput(event.target.value)} />
      </>
    );
  }
  const router = createMemoryRouter(
    [
      { path: "/pane", element: <Pane /> },
      { path: "/login", element: <p>sign in</p> },
    ],
    { initialEntries: ["/", "/pane"], initialIndex: 1 },
  );
  render(<RouterProvider router={router} />);
  const setInput = (value: string) => fireEvent.change(screen.getByRole("textbox", { name: "input" }), { target: { value } });
  return { router, setInput, state: () => screen.getByTestId("state").textContent };
}

describe("useLoad", () => {
  it("keeps only the newest input's answer", async () => {
    const answer = new Map<string, (text: string) => void>();
    const view = renderLoad((input) => new Promise<string>((resolve) => answer.set(input, resolve)), { signIn: "never" });
    view.setInput("b");
    await act(async () => answer.get("b")!("answer for b"));
    await act(async () => answer.get("a")!("answer for a"));
    expect(view.state()).toBe("answer for b");
  });

  it("never renders an answer under inputs it does not answer", async () => {
    const renders: string[] = [];
    const view = renderLoad(async (input) => `got ${input}`, { signIn: "never", renders });
    await act(async () => {});
    view.setInput("b");
    await act(async () => {});
    expect(view.state()).toBe("got b");
    expect(renders).toContain("a: got a");
    expect(renders.filter((line) => line.startsWith("b: ") && line !== "b: loading" && line !== "b: got b")).toEqual([]);
  });

  it("waits the delay after the last change and loads once", async () => {
    vi.useFakeTimers();
    const load = vi.fn(async (input: string) => `got ${input}`);
    const view = renderLoad(load, { signIn: "never", delayMs: 200 });
    view.setInput("ab");
    await act(async () => vi.advanceTimersByTime(199));
    expect(load).not.toHaveBeenCalled();
    expect(view.state()).toBe("loading");
    await act(async () => vi.advanceTimersByTime(1));
    expect(load.mock.calls).toEqual([["ab"]]);
    expect(view.state()).toBe("got ab");
  });

  it("stays idle and loads nothing while disabled", async () => {
    const load = vi.fn(async (input: string) => `got ${input}`);
    const view = renderLoad(load, { signIn: "never", enabledFor: (input) => input.length >= 2 });
    expect(view.state()).toBe("idle");
    view.setInput("ab");
    await act(async () => {});
    expect(view.state()).toBe("got ab");
    view.setInput("a");
    expect(view.state()).toBe("idle");
    expect(load).toHaveBeenCalledTimes(1);
  });

  it.each<[SignInRule, number, boolean]>([
    ["on-401-or-403", 403, true],
    ["on-401", 403, false],
    ["on-401", 401, true],
    ["never", 401, false],
  ])("under %s a %i goes to sign-in: %s", async (rule, status, signsIn) => {
    const view = renderLoad(() => Promise.reject(refused(status)), { signIn: rule });
    if (signsIn) {
      expect(await screen.findByText("sign in")).toBeInTheDocument();
      expect(view.router.state.historyAction).toBe("REPLACE");
    } else {
      await act(async () => {});
      expect(view.state()).toBe("error Error: refused");
    }
  });
});
