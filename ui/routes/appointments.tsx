// "/dashboard/appointments": the office-wide place for appointments. It sends
// nothing: each constituent's own appointments stay on their record.

import { useContext } from "react";
import { useRouteError } from "react-router";

import { Crumbs, PageBody, PageHeader } from "../components/page";
import { EmptyState, RouteErrorState } from "../components/states";
import { WorkspaceContext } from "../lib/workspace";

export function AppointmentsScreen() {
  const workspace = useContext(WorkspaceContext);
  const office = workspace?.organizations.find((o) => o.id === workspace.activeOrgId);
  return (
    <>
      <PageHeader
        crumbs={<Crumbs heading items={[office?.name ?? "Casework", "Appointments"]} />}
      />
      <PageBody>
        <EmptyState
          title="No appointments yet"
          detail="Office appointments will show up here. A constituent's own appointments stay on their record."
        />
      </PageBody>
    </>
  );
}

export function Component() {
  return <AppointmentsScreen />;
}

export function ErrorBoundary() {
  return <RouteErrorState label="appointments" error={useRouteError()} />;
}
