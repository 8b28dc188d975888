// "/dashboard/contacts" with nothing selected: the empty detail pane.

import { useRouteError } from "react-router";
import { EmptyState, RouteErrorState } from "../components/states";

export function Component() {
  return (
    <EmptyState
      title="Select a contact"
      detail="Choose a contact to see their record and the cases they touch."
    />
  );
}

export function ErrorBoundary() {
  return <RouteErrorState label="contacts" error={useRouteError()} />;
}
