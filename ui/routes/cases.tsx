// "/dashboard/cases": pass-through parent of the case list and the case page.

import { Outlet, useRouteError } from "react-router";
import { RouteErrorState } from "../components/states";

export function Component() {
  return <Outlet />;
}

export function ErrorBoundary() {
  return <RouteErrorState label="cases" error={useRouteError()} />;
}
