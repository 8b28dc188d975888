import { afterEach, describe, expect, it } from "vitest";
import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeShell, setBrowserOnline, type FakeShell } from "../test/fakeShell";
import { renderApp } from "../test/renderApp";
import { signedInHandlers, signedOutHandlers } from "../test/workspaceFixture";

let shell: FakeShell;
afterEach(() => {
  shell?.uninstall();
  setBrowserOnline(true);
});

async function fillAndSubmit(email = "demo@pellam.test", password = "secret") {
  const user = userEvent.setup();
  await user.type(await screen.findByRole("textbox", { name: "Email" }), email);
  await user.type(screen.getByLabelText("Password"), password);
  await user.click(screen.getByRole("button", { name: "Sign in" }));
  return user;
}

describe("opening the app", () => {
  it("goes from / to the sign-in form without a session, forgetting the window's case data", async () => {
    window.sessionStorage.setItem("pellam-case-status", "{}");
    shell = installFakeShell(signedOutHandlers());
    const app = renderApp("/");
    await app.settledAt("/login");
    expect(
      await screen.findByRole("heading", { name: "Welcome back to Pellam" }),
    ).toBeInTheDocument();
    expect(document.title).toBe("Sign in — Pellam CRM");
    expect(window.sessionStorage.getItem("pellam-case-status")).toBeNull();
  });

  it.each(["/", "/login"])("goes from %s to the workspace with a session", async (path) => {
    shell = installFakeShell(signedInHandlers());
    const app = renderApp(path);
    await app.settledAt("/dashboard");
    expect(
      screen.queryByRole("heading", { name: "Welcome back to Pellam" }),
    ).not.toBeInTheDocument();
  });

  it("shows Couldn't load Pellam when the server is unreachable, and retries", async () => {
    shell = installFakeShell(signedOutHandlers({ "GET /api/auth/get-session": () => "offline" }));
    renderApp("/");
    expect(await screen.findByText("Couldn't load Pellam")).toBeInTheDocument();
    shell.on("GET /api/auth/get-session", () => ({ json: null }));
    await userEvent.click(screen.getByRole("button", { name: "Try again" }));
    expect(
      await screen.findByRole("heading", { name: "Welcome back to Pellam" }),
    ).toBeInTheDocument();
  });
});

describe("signing in", () => {
  it.each([
    ["401", 401],
    ["500", 500],
  ])("a %s answer shows the don't-match message on both fields", async (_name, status) => {
    shell = installFakeShell(
      signedOutHandlers({ "POST /api/auth/sign-in/email": () => ({ status, json: {} }) }),
    );
    renderApp("/login");
    const user = await fillAndSubmit();
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent(
      "That email and password don't match. Check for typos and try again.",
    );
    expect(screen.getByRole("textbox", { name: "Email" })).toHaveAttribute("aria-invalid", "true");
    const password = screen.getByLabelText("Password");
    expect(password).toHaveAttribute("aria-describedby", "sign-in-error");
    expect(password).toHaveValue("secret");
    await user.type(password, "x");
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();
  });

  it("sends email and password and opens the workspace on success", async () => {
    let signedIn = false;
    shell = installFakeShell(
      signedInHandlers({
        "GET /api/auth/get-session": () => ({ json: signedIn ? { user: { id: "u1" } } : null }),
        "POST /api/auth/sign-in/email": () => {
          signedIn = true;
          return { json: { user: { id: "u1" } } };
        },
      }),
    );
    const app = renderApp("/login");
    await fillAndSubmit("demo@pellam.test", "pa ss");
    await app.settledAt("/dashboard");
    const sent = shell.requests.find((r) => r.key === "POST /api/auth/sign-in/email")!;
    expect(sent.json()).toEqual({ email: "demo@pellam.test", password: "pa ss" });
    expect(sent.headers["content-type"]).toBe("application/json");
  });

  it("keeps the fields editable and the button disabled while the request is in flight", async () => {
    let answer: (v: { status: number }) => void = () => {};
    shell = installFakeShell(
      signedOutHandlers({
        "POST /api/auth/sign-in/email": () => new Promise((resolve) => (answer = resolve)),
      }),
    );
    renderApp("/login");
    const user = await fillAndSubmit();
    const busy = await screen.findByRole("button", { name: "Signing in…" });
    expect(busy).toBeDisabled();
    await user.type(screen.getByRole("textbox", { name: "Email" }), "m");
    expect(screen.getByRole("textbox", { name: "Email" })).toHaveValue("demo@pellam.testm");
    answer({ status: 401 });
    expect(await screen.findByRole("button", { name: "Sign in" })).toBeEnabled();
  });

  it("says the server could not be reached when no answer comes", async () => {
    shell = installFakeShell(
      signedOutHandlers({ "POST /api/auth/sign-in/email": () => "offline" }),
    );
    renderApp("/login");
    await fillAndSubmit();
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Couldn't reach Pellam. Try again in a moment.",
    );
  });

  it("sends nothing while offline and shows the offline view", async () => {
    shell = installFakeShell(signedOutHandlers());
    renderApp("/login");
    await screen.findByRole("heading", { name: "Welcome back to Pellam" });
    setBrowserOnline(false);
    await fillAndSubmit();
    expect(await screen.findByText("You're offline")).toBeInTheDocument();
    expect(screen.getByText("Reconnect, then try again.")).toBeInTheDocument();
    expect(shell.requests.some((r) => r.key === "POST /api/auth/sign-in/email")).toBe(false);
  });

  it("toggles the password's visibility", async () => {
    shell = installFakeShell(signedOutHandlers());
    renderApp("/login");
    const toggle = await screen.findByRole("button", { name: "Show password" });
    expect(toggle).toHaveAttribute("aria-pressed", "false");
    await userEvent.click(toggle);
    expect(screen.getByRole("button", { name: "Hide password" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    expect(screen.getByLabelText("Password")).toHaveAttribute("type", "text");
  });
});

describe("password reset request", () => {
  it("shows the confirmation, and keeps it beside a later error", async () => {
    let ok = true;
    shell = installFakeShell(
      signedOutHandlers({
        "POST /api/auth/request-password-reset": () => ({ status: ok ? 200 : 500, json: {} }),
      }),
    );
    renderApp("/forgot-password");
    const user = userEvent.setup();
    await user.type(await screen.findByRole("textbox", { name: "Email" }), "a@b.ca");
    await user.click(screen.getByRole("button", { name: "Send reset link" }));
    expect(
      await screen.findByText("If that email has an account, a reset link is on its way."),
    ).toBeInTheDocument();
    ok = false;
    await user.click(screen.getByRole("button", { name: "Send reset link" }));
    expect(await screen.findByText("Could not send a reset link.")).toBeInTheDocument();
    expect(
      screen.getByText("If that email has an account, a reset link is on its way."),
    ).toBeInTheDocument();
    const sent = shell.requests.find((r) => r.key === "POST /api/auth/request-password-reset")!;
    expect(sent.json()).toEqual({ email: "a@b.ca", client: "desktop" });
    expect(sent.headers).toEqual({
      "content-type": "application/json",
      accept: "application/json",
    });
    expect(document.title).toBe("Reset password — Pellam CRM");
    await waitFor(() =>
      expect(screen.getByRole("button", { name: "Send reset link" })).toBeEnabled(),
    );
  });
});
