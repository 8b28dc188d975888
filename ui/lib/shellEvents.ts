// Events the shell sends the page, and the hooks that subscribe to them while
// a component is mounted. The page's one use today is the sign-in deep link,
// which takes the window to "/login".
//
//   useShellEvent("pellam://sign-in", () => navigate("/login"));

import { useEffect, useRef } from "react";
import { invokeCommand, registerCallback } from "./api";
import { shellIpc } from "./ipc";
import { useDirectionalNavigate } from "./navigation";

/** Sent when a sign-in link reaches the application. */
export const SIGN_IN_EVENT = "pellam://sign-in";

/**
 * Subscribes `handler` to a shell event while mounted; the handler last
 * rendered is the one called. Outside the shell, or when the subscription
 * fails, nothing happens. Unsubscribing waits for the subscribing call to
 * answer, so no listener is left behind.
 */
export function useShellEvent(event: string, handler: () => void): void {
  const handlerRef = useRef(handler);
  useEffect(() => {
    handlerRef.current = handler;
  });
  useEffect(() => {
    if (!shellIpc()) return;
    let callbackId: number;
    try {
      callbackId = registerCallback(() => handlerRef.current());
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
  }, [event]);
}

/** Takes the window to sign-in whenever a sign-in link arrives. */
export function useSignInLink(): void {
  const navigate = useDirectionalNavigate();
  useShellEvent(SIGN_IN_EVENT, () => void navigate("/login"));
}
