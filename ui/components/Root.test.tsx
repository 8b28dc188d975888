import { afterEach, describe, expect, it } from "vitest";
import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { installFakeShell, setBrowserOnline, type FakeShell } from "../test/fakeShell";
import { resetCaseBrowser, updateCaseBrowser } from "../lib/inboxStorage";
import { renderApp } from "../test/renderApp";
import { signedInHandlers, signedOutHandlers } from "../test/workspaceFixture";

let shell: FakeShell;
afterEach(() => {
  shell?.uninstall();
  resetCaseBrowser();
  setBrowserOnline(true);
});

describe("unmatched addresses", () => {
  it.each(["/nowhere", "/dashboard/made-up/segment"])(
    "%s shows This page isn't available",
    async (path) => {
      shell = installFakeShell(signedInHandlers());
      renderApp(path);
      expect(await screen.findByText("This page isn't available")).toBeInTheDocument();
      expect(screen.getByText("The requested page could not be found.")).toBeInTheDocument();
      expect(screen.getByRole("main")).toBeInTheDocument();
    },
  );

  it("sends a screen's loader without an office to /dashboard, where the frame chooses one", async () => {
    shell = installFakeShell(signedInHandlers());
    const app = renderApp("/dashboard/contacts");
    await waitFor(
      () => expect(window.sessionStorage.getItem("crm-active-org-id")).toBe("org-north"),
      {
        timeout: 4000,
      },
    );
    await waitFor(() => expect(app.location()).not.toBe("/dashboard/contacts"), { timeout: 4000 });
  });

  it("reads You're offline while the window is offline, and recovers", async () => {
    shell = installFakeShell(signedInHandlers());
    renderApp("/nowhere");
    await screen.findByText("This page isn't available");
    setBrowserOnline(false);
    expect(screen.getByRole("status")).toHaveTextContent("You're offline");
    expect(screen.getByText("Reconnect, then try again.")).toBeInTheDocument();
    setBrowserOnline(true);
    expect(screen.getByRole("alert")).toHaveTextContent("This page isn't available");
  });
});

describe("the sign-in deep link", () => {
  it("takes an open workspace to /login", async () => {
    shell = installFakeShell(signedInHandlers());
    const app = renderApp("/dashboard/overview");
    await app.settledAt("/dashboard/overview");
    await waitFor(() => expect(shell.listenerCount("pellam://sign-in")).toBe(1));
    shell.on("GET /api/auth/get-session", () => ({ json: null }));
    act(() => shell.emit("pellam://sign-in", { url: "pellam://sign-in" }));
    await app.settledAt("/login");
    expect(
      await screen.findByRole("heading", { name: "Welcome back to Pellam" }),
    ).toBeInTheDocument();
  });

  it("leaves the form in place, or moves on when a session exists by then", async () => {
    let session: unknown = null;
    shell = installFakeShell(
      signedInHandlers({ "GET /api/auth/get-session": () => ({ json: session }) }),
    );
    const app = renderApp("/login");
    await app.settledAt("/login");
    await waitFor(() => expect(shell.listenerCount("pellam://sign-in")).toBe(1));
    act(() => shell.emit("pellam://sign-in"));
    await app.settledAt("/login");
    session = { user: { id: "u1" } };
    act(() => shell.emit("pellam://sign-in"));
    await app.settledAt("/dashboard");
  });

  it("stays subscribed, with the notification region, while the root shows its error view", async () => {
    shell = installFakeShell(signedOutHandlers());
    const app = renderApp("/nowhere");
    await screen.findByText("This page isn't available");
    expect(screen.getByRole("region", { name: "Notifications alt+T" })).toBeInTheDocument();
    await waitFor(() => expect(shell.listenerCount("pellam://sign-in")).toBe(1));
    act(() => shell.emit("pellam://sign-in"));
    await app.settledAt("/login");
  });

  it("unsubscribes when the root unmounts", async () => {
    shell = installFakeShell(signedOutHandlers());
    const app = renderApp("/login");
    await waitFor(() => expect(shell.listenerCount("pellam://sign-in")).toBe(1));
    app.unmount();
    await waitFor(() => expect(shell.listenerCount("pellam://sign-in")).toBe(0));
  });
});

describe("document titles and notifications", () => {
  it.each([
    ["/dashboard/overview", "Dashboard — Pellam"],
    ["/dashboard/templates", "Reply templates — Pellam"],
    ["/dashboard/constituents/p1", "Constituent — Pellam"],
    ["/dashboard/contacts", "Contacts — Pellam"],
  ])("%s is titled %j", async (path, title) => {
    window.sessionStorage.setItem("crm-active-org-id", "org-north");
    shell = installFakeShell(signedInHandlers());
    const app = renderApp(path);
    await app.settledAt(path);
    await waitFor(() => expect(document.title).toBe(title));
  });

  it.each([
    ["/dashboard/overview", "Dashboard — Pellam"],
    ["/dashboard/cases", "Cases — Pellam CRM"],
    ["/dashboard/contacts", "Contacts — Pellam"],
  ])("leaving the board for %s shows that route's title", async (path, title) => {
    window.sessionStorage.setItem("crm-active-org-id", "org-north");
    shell = installFakeShell(signedInHandlers());
    updateCaseBrowser({ layout: "board" });
    const app = renderApp("/dashboard");
    await app.settledAt("/dashboard");
    await waitFor(() => expect(document.title).toBe("Case board — Pellam"));
    await act(() => app.router.navigate(path));
    await app.settledAt(path);
    await act(async () => {});
    expect(document.title).toBe(title);
  });

  it("mounts the notification region labelled for its key", async () => {
    shell = installFakeShell(signedOutHandlers());
    const app = renderApp("/login");
    await app.settledAt("/login");
    expect(await screen.findByRole("region", { name: "Notifications alt+T" })).toBeInTheDocument();
  });

  it("shows the constituents register at the bare path, where the empty detail pane is not shown", async () => {
    window.sessionStorage.setItem("crm-active-org-id", "org-north");
    shell = installFakeShell(signedInHandlers());
    const app = renderApp("/dashboard/constituents");
    await app.settledAt("/dashboard/constituents");
    expect(
      await screen.findByRole("searchbox", { name: "Search constituents by name or email" }),
    ).toBeInTheDocument();
    expect(screen.queryByText("Select a constituent")).not.toBeInTheDocument();
    const { Component: EmptyDetail } = await import("../routes/constituents.index");
    render(<EmptyDetail />);
    expect(screen.getByText("Select a constituent")).toBeInTheDocument();
    expect(
      screen.getByText("Choose someone from the list to see their record and cases."),
    ).toBeInTheDocument();
  });

  it("marks the direction of in-page link clicks", async () => {
    window.sessionStorage.setItem("crm-active-org-id", "org-north");
    shell = installFakeShell(signedInHandlers());
    const app = renderApp("/dashboard/constituents");
    await app.settledAt("/dashboard/constituents");
    const link = (await screen.findAllByRole("link", { name: "North Riding" }))[0];
    // Read the mark as the click passes (the workspace may go on to its queue afterwards).
    let marked: string | null = null;
    const readMark = () => (marked = document.documentElement.getAttribute("data-nav"));
    document.documentElement.setAttribute("data-nav", "lateral");
    document.addEventListener("click", readMark, true);
    await userEvent.click(link);
    document.removeEventListener("click", readMark, true);
    expect(marked).toBe("back");
    await waitFor(() =>
      expect(app.router.state.location.pathname).not.toBe("/dashboard/constituents"),
    );
  });
});
