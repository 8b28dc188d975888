// "/dashboard": the signed-in workspace frame around every office screen.

import { useRouteError } from "react-router";
import { loadWorkspace } from "../lib/workspace";
import { WorkspaceFrame } from "../components/WorkspaceFrame";
import { RouteErrorState } from "../components/states";

export const loader = loadWorkspace;
export const Component = WorkspaceFrame;

export function ErrorBoundary() {
  return <RouteErrorState label="the office" error={useRouteError()} />;
}
