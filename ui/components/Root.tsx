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
import { invokeCommand, registerCallback } from "../lib/api";
import { shellIpc } from "../lib/ipc";
import { useDirectionalNavigate } from "../lib/navigation";
import { ErrorState, PageSkeleton } from "./states";

export const SIGN_IN_EVENT = "pellam://sign-in";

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
 * Subscribes `handler` to a shell event while mounted. A failed subscription
 * is ignored; unsubscribing waits for the subscribing call to answer.
 */
export function useShellEvent(event: string, handler: () => void) {
  useEffect(() => {
    if (!shellIpc()) return;
    let callbackId: number;
    try {
      callbackId = registerCallback(() => handler());
    } catch {
      return;
    }
    const listening = invokeCommand("event_listen", {
      event,
      target: { kind: "Any" },
      handler: callbackId,
    }).then(
      (id) => (typeof id === "number" ? id : null),
      () => null,
    );
    return () => {
      void listening.then((eventId) => {
        shellIpc()?.unregisterCallback(callbackId);
        if (eventId !== null)
          invokeCommand("event_unlisten", { event, eventId }).catch(() => undefined);
      });
    };
    // The handler is stable for the life of the root.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [event]);
}

export function AppRoot() {
  const navigate = useDirectionalNavigate();
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;
  useShellEvent(SIGN_IN_EVENT, () => void navigateRef.current("/login"));
  return <Outlet />;
}

export function RootLayout() {
  const title = useRouteTitle();
  // A layout effect, so a screen's own title (set in a plain effect) wins.
  useLayoutEffect(() => {
    document.documentElement.lang = "en";
    document.title = title ?? "";
  }, [title]);
  return (
    <>
      <AppRoot />
      <Toaster position="top-right" richColors />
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
    <main className="root-error">
      <ErrorState
        title={missing ? "This page isn't available" : "Couldn't load Pellam"}
        detail={
          missing ? "The requested page could not be found." : "Check the connection and try again."
        }
        onRetry={() => window.location.reload()}
      />
    </main>
  );
}
