// "/dashboard/constituents" with nothing selected: the empty detail pane.

import { useRouteError } from "react-router";
import { EmptyState, RouteErrorState } from "../components/states";

export function Component() {
  return (
    <EmptyState
      title="Select a constituent"
      detail="Choose someone from the list to see their record and cases."
    />
  );
}

export function ErrorBoundary() {
  return <RouteErrorState label="constituents" error={useRouteError()} />;
}
