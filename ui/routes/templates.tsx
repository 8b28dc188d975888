// "/dashboard/templates": Reply templates (placeholder until the screen ships).

import { useRouteError } from "react-router";

import { ScreenPlaceholder } from "../components/ScreenPlaceholder";
import { RouteErrorState } from "../components/states";

export function Component() {
  return <ScreenPlaceholder name="Reply templates" />;
}

export function ErrorBoundary() {
  return <RouteErrorState label="reply templates" error={useRouteError()} />;
}
