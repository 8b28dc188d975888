import { render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { ACTIVE_ORG_KEY } from "../lib/activeOrg";
import { WorkspaceContext } from "../lib/workspace";
import { installFakeShell, type FakeShell } from "../test/fakeShell";
import { renderApp } from "../test/renderApp";
import { demoOrganizations, demoUser, signedInHandlers } from "../test/workspaceFixture";
import { AppointmentsScreen } from "./appointments";

let shell: FakeShell;
afterEach(() => shell.uninstall());

const crumbs = () =>
  within(screen.getByRole("navigation", { name: "Breadcrumb" }))
    .getAllByRole("listitem")
    .map((li) => li.textContent?.replace("/", ""));

describe("appointments screen", () => {
  it("names the office, points to the records and sends nothing of its own", async () => {
    window.sessionStorage.setItem(ACTIVE_ORG_KEY, "org-south");
    shell = installFakeShell(signedInHandlers());
    const app = renderApp("/dashboard/appointments");
    expect(
      await screen.findByText("No appointments yet", {}, { timeout: 10000 }),
    ).toBeInTheDocument();
    await app.settledAt("/dashboard/appointments");
    expect(
      screen.getByText(
        "Office appointments will show up here. A constituent's own appointments stay on their record.",
      ),
    ).toBeInTheDocument();
    expect(crumbs()).toEqual(["South Riding", "Appointments"]);
    const frameRequests = new Set([
      "/api/auth/get-session",
      "/api/me",
      "/api/crm/bootstrap",
      "/api/crm/inbox/views",
    ]);
    expect(shell.requests.filter((r) => !frameRequests.has(r.pathname))).toEqual([]);
  });

  it("reads Casework for an office it does not know", () => {
    shell = installFakeShell({});
    render(
      <WorkspaceContext.Provider
        value={{
          user: demoUser,
          organizations: demoOrganizations,
          activeOrgId: "org-gone",
          summary: null,
          switchOrg: () => Promise.resolve(false),
        }}
      >
        <AppointmentsScreen />
      </WorkspaceContext.Provider>,
    );
    expect(crumbs()).toEqual(["Casework", "Appointments"]);
    expect(shell.requests).toHaveLength(0);
  });
});
