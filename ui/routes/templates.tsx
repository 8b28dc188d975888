// "/dashboard/templates": the office's reply templates.

import { useContext } from "react";
import { useRouteError } from "react-router";

import { Crumbs, OfficeCrumb, PageHeader } from "../components/page";
import { TemplatesScreen } from "../components/templates/TemplatesScreen";
import { RouteErrorState } from "../components/states";
import { WorkspaceContext } from "../lib/workspace";

export const handle = { title: "Reply templates — Pellam" };

export function Component() {
  const workspace = useContext(WorkspaceContext);
  const office = workspace?.organizations.find((o) => o.id === workspace.activeOrgId);
  return (
    <>
      <PageHeader
        crumbs={
          <Crumbs
            heading
            items={[
              <OfficeCrumb key="office" name={office?.name ?? "Office"} />,
              "Workspace",
              "Reply templates",
            ]}
          />
        }
      />
      <TemplatesScreen />
    </>
  );
}

export function ErrorBoundary() {
  return <RouteErrorState label="reply templates" error={useRouteError()} />;
}
