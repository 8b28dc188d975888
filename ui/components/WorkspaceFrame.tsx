// The signed-in frame around every workspace screen: sidebar, backdrop and the
// content column with navigation progress, handing the workspace to the screen.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Outlet, useLoaderData, useLocation, useNavigation, useRevalidator } from "react-router";
import { markNavDirection, navDirection, useDirectionalNavigate } from "../lib/navigation";
import {
  WorkspaceContext,
  endSession,
  switchOrg,
  type WorkspaceContextValue,
  type WorkspaceData,
} from "../lib/workspace";
import { CommandHost } from "./CommandHost";
import { NavProgress } from "./NavProgress";
import { PaperBackdrop } from "./PaperBackdrop";
import { Sidebar } from "./Sidebar";
import { EmptyState } from "./states";

/** Marks the direction of clicks on in-page links, which navigate without our navigate function. */
function useLinkDirectionMarking(pathname: string) {
  const current = useRef(pathname);
  current.current = pathname;
  useEffect(() => {
    const onClick = (event: MouseEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      const anchor = target?.closest("a[href]");
      const href = anchor?.getAttribute("href");
      if (!href || !href.startsWith("/")) return;
      const path = href.split(/[?#]/, 1)[0];
      if (path === current.current) return;
      markNavDirection(navDirection(current.current, path));
    };
    document.addEventListener("click", onClick, true);
    return () => document.removeEventListener("click", onClick, true);
  }, []);
}

export function WorkspaceFrame() {
  const data = useLoaderData() as WorkspaceData;
  const revalidator = useRevalidator();
  const navigation = useNavigation();
  const location = useLocation();
  const navigate = useDirectionalNavigate();
  const [activeOrgId, setActiveOrg] = useState(data.activeOrgId);

  useEffect(() => {
    setActiveOrg(data.activeOrgId);
  }, [data.activeOrgId]);

  useLinkDirectionMarking(location.pathname);

  const signOut = useCallback(() => {
    void endSession(() => navigate("/login", { replace: true }));
  }, [navigate]);

  const switchTo = useCallback(
    async (id: string) => {
      const switched = await switchOrg(id, activeOrgId, () => {
        setActiveOrg(id);
        return revalidator.revalidate();
      });
      return switched;
    },
    [activeOrgId, revalidator],
  );

  const context = useMemo<WorkspaceContextValue>(
    () => ({
      user: data.user,
      organizations: data.organizations,
      activeOrgId,
      summary: data.summary,
      switchOrg: switchTo,
    }),
    [data.user, data.organizations, data.summary, activeOrgId, switchTo],
  );

  if (data.noOffice) {
    return (
      <main className="no-office">
        <EmptyState
          title="This account has no riding office"
          detail={`${data.user.email} isn't a member of a riding office, so there are no cases to open. Platform administrators manage offices in the Pellam Admin console in a browser. To work cases, sign in with an office account.`}
          action={
            <button type="button" className="btn-primary" onClick={signOut}>
              Sign out
            </button>
          }
        />
      </main>
    );
  }

  const pending =
    navigation.state === "loading" &&
    navigation.location !== undefined &&
    navigation.location.pathname !== location.pathname;

  return (
    <WorkspaceContext.Provider value={context}>
      <div className="frame">
        <CommandHost />
        <Sidebar
          user={data.user}
          organizations={data.organizations}
          activeOrgId={activeOrgId}
          summary={data.summary}
          summaryFailed={data.summaryFailed}
          onSwitchOrg={switchTo}
          onSignOut={signOut}
          onRetrySummary={() => void revalidator.revalidate()}
        />
        <PaperBackdrop />
        <main className="frame-content" data-pending={pending ? "" : undefined}>
          <NavProgress />
          <div className="frame-screen">
            <Outlet context={context} />
          </div>
        </main>
      </div>
    </WorkspaceContext.Provider>
  );
}
