// "/dashboard/constituents": the constituents list beside its detail pane (the list is a
// placeholder until the screen ships).

import { Outlet, useRouteError } from "react-router";
import { requireActiveOrgId } from "../lib/activeOrg";
import { ScreenPlaceholder } from "../components/ScreenPlaceholder";
import { RouteErrorState } from "../components/states";

export function loader() {
  return { organizationId: requireActiveOrgId() };
}

export function Component() {
  return (
    <div className="list-detail">
      <div className="list-pane">
        <ScreenPlaceholder name="Constituents" />
      </div>
      <div className="detail-pane">
        <Outlet />
      </div>
    </div>
  );
}

export function ErrorBoundary() {
  return <RouteErrorState label="constituents" error={useRouteError()} />;
}
