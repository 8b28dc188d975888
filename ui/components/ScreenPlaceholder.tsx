// The stand-in view of a workspace screen that this version does not ship
// yet: the page header with the office crumb and a plain note.

import { useContext } from "react";
import { WorkspaceContext } from "../lib/workspace";
import { Crumbs, OfficeCrumb, PageBody, PageHeader } from "./page";
import { EmptyState } from "./states";

export function ScreenPlaceholder({ name }: { name: string }) {
  const workspace = useContext(WorkspaceContext);
  const office = workspace?.organizations.find((o) => o.id === workspace.activeOrgId);
  return (
    <>
      <PageHeader
        crumbs={
          <Crumbs
            heading
            items={[<OfficeCrumb key="office" name={office?.name ?? "Office"} />, name]}
          />
        }
      />
      <PageBody>
        <EmptyState
          title={name}
          detail="This screen is not available in this version of Pellam yet."
        />
      </PageBody>
    </>
  );
}
