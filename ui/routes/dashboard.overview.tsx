// "/dashboard/overview": Dashboard (placeholder until the screen ships).

import { useRouteError } from "react-router";

import { ScreenPlaceholder } from "../components/ScreenPlaceholder";
import { RouteErrorState } from "../components/states";

export function Component() {
  return <ScreenPlaceholder name="Dashboard" />;
}

export function ErrorBoundary() {
  return <RouteErrorState label="the dashboard" error={useRouteError()} />;
}
