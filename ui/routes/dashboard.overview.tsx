// "/dashboard/overview": the office's numbers at a glance (see
// components/overview/OverviewScreen.tsx). No loader: each card loads on its own.

import { useRouteError } from "react-router";

import { OverviewPage } from "../components/overview/OverviewScreen";
import { RouteErrorState } from "../components/states";

export function Component() {
  return <OverviewPage />;
}

export function ErrorBoundary() {
  return <RouteErrorState label="the dashboard" error={useRouteError()} />;
}
