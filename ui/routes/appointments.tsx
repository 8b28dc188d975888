// "/dashboard/appointments": Appointments (placeholder until the screen ships).

import { useRouteError } from "react-router";

import { ScreenPlaceholder } from "../components/ScreenPlaceholder";
import { RouteErrorState } from "../components/states";

export function Component() {
  return <ScreenPlaceholder name="Appointments" />;
}

export function ErrorBoundary() {
  return <RouteErrorState label="appointments" error={useRouteError()} />;
}
