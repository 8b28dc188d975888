// The application root: the document layout around every route (titles, the
// notification region, scroll restoration), the deep-link subscription that
// takes the window to sign-in, and the root's loading and error views.

import { useEffect, useLayoutEffect, useRef } from "react";
import {
  Outlet,
  ScrollRestoration,
  isRouteErrorResponse,
  useMatches,
  useRouteError,
} from "react-router";
import { Toaster } from "sonner";
import { useSignInLink } from "../lib/shellEvents";
import { ErrorState, PageSkeleton } from "./states";

export { SIGN_IN_EVENT, useShellEvent } from "../lib/shellEvents";

export interface RouteHandle {
  title?: string;
}

/** The title of the deepest matched route that declares one, or null. */
function useRouteTitle(): string | null {
  const matches = useMatches();
  for (let i = matches.length - 1; i >= 0; i--) {
    const handle = matches[i].handle as RouteHandle | undefined;
    if (handle?.title) return handle.title;
  }
  return null;
}

/**
 * Shows the route's title. A layout effect, so a screen's own title (set in a
 * plain effect) wins while the screen is mounted. A screen that puts back the
 * title it found as it unmounts does so after the next route's title was set;
 * the check after the commit undoes that stale title.
 */
function useDocumentTitle(title: string): void {
  const left = useRef<string | null>(null);
  const current = useRef(title);
  useLayoutEffect(() => {
    left.current = current.current === title ? left.current : current.current;
    current.current = title;
    document.title = title;
  }, [title]);
  useEffect(() => {
    if (left.current !== null && left.current !== title && document.title === left.current) {
      document.title = title;
    }
  }, [title]);
}

/** What the root keeps mounted whatever a route shows: the sign-in link and the notifications. */
function RootServices() {
  useSignInLink();
  return <Toaster position="top-right" richColors />;
}

export function RootLayout() {
  const title = useRouteTitle();
  useLayoutEffect(() => {
    document.documentElement.lang = "en";
  }, []);
  useDocumentTitle(title ?? "");
  return (
    <>
      <Outlet />
      <RootServices />
      <ScrollRestoration />
    </>
  );
}

export function RootLoading() {
  return <PageSkeleton label="Pellam" />;
}

export function RootError() {
  const error = useRouteError();
  const missing = isRouteErrorResponse(error) && error.status === 404;
  return (
    <>
      <main className="root-error">
        <ErrorState
          title={missing ? "This page isn't available" : "Couldn't load Pellam"}
          detail={
            missing
              ? "The requested page could not be found."
              : "Check the connection and try again."
          }
          onRetry={() => window.location.reload()}
        />
      </main>
      <RootServices />
    </>
  );
}
