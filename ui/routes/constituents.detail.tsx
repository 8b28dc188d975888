// "/dashboard/constituents/:constituentId": Constituent (placeholder until the screen ships).

import { useRouteError } from "react-router";
import { requireActiveOrgId } from "../lib/activeOrg";
import { ScreenPlaceholder } from "../components/ScreenPlaceholder";
import { RouteErrorState } from "../components/states";

export function loader() {
  return { organizationId: requireActiveOrgId() };
}

export function Component() {
  return <ScreenPlaceholder name="Constituent" />;
}

export function ErrorBoundary() {
  return <RouteErrorState label="this constituent" error={useRouteError()} />;
}
