// "/dashboard" (index): the case workspace. With the list layout it hands
// over to the case list of the current view; with the board layout it shows
// the case board.

import { useContext, useEffect } from "react";
import { useRouteError, useSearchParams } from "react-router";
import { CaseBoard } from "../components/cases/CaseBoard";
import { EmptyState, RouteErrorState } from "../components/states";
import { isInboxView, queueUrl, updateCaseBrowser, useCaseBrowser, type InboxViewId } from "../lib/inbox";
import { useDirectionalNavigate } from "../lib/navigation";
import { WorkspaceContext } from "../lib/workspace";

export const handle = { title: "Cases — Pellam" };

const BOARD_TITLE = "Case board — Pellam";

export function CaseWorkspace() {
  const workspace = useContext(WorkspaceContext);
  const browser = useCaseBrowser();
  const navigate = useDirectionalNavigate();
  const [params] = useSearchParams();
  const queryView = params.get("view");
  const queryCase = params.get("case");

  // `view` and `case` in the address set the case browser whenever the query changes.
  useEffect(() => {
    const patch: { view?: InboxViewId; selectedCaseId?: string } = {};
    if (isInboxView(queryView)) patch.view = queryView;
    if (queryCase) patch.selectedCaseId = queryCase;
    if (patch.view || patch.selectedCaseId) updateCaseBrowser(patch);
  }, [queryView, queryCase]);

  const listLayout = browser.layout === "list";
  useEffect(() => {
    if (listLayout) void navigate(queueUrl(browser.view), { replace: true });
  }, [listLayout, browser.view, navigate]);

  const showsBoard = !listLayout && !!workspace?.activeOrgId;
  useEffect(() => {
    if (!showsBoard) return;
    const previous = document.title;
    document.title = BOARD_TITLE;
    return () => {
      document.title = previous;
    };
  }, [showsBoard]);

  if (listLayout) return null;
  if (!workspace?.activeOrgId) {
    return <EmptyState title="No office selected" detail="Choose an office to open the queue." />;
  }
  return (
    <CaseBoard
      key={workspace.activeOrgId}
      scope={{
        organizationId: workspace.activeOrgId,
        user: { id: workspace.user.id, name: workspace.user.name },
      }}
    />
  );
}

export const Component = CaseWorkspace;

export function ErrorBoundary() {
  return <RouteErrorState label="the queue" error={useRouteError()} />;
}
