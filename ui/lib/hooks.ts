// Small load-state hooks: whether the window is online, and the state of one
// asynchronous load that re-runs when its inputs change or on retry, dropping
// answers that a newer load has superseded.

import { useCallback, useEffect, useRef, useState, type DependencyList } from "react";
import { redirectLocation } from "./load";
import { useDirectionalNavigate } from "./navigation";

export type PaneState<T> =
  { status: "loading" } | { status: "ready"; data: T } | { status: "error"; error: unknown };

function browserOnline(): boolean {
  return typeof navigator === "undefined" || typeof navigator.onLine !== "boolean"
    ? true
    : navigator.onLine;
}

export function useOnline(): boolean {
  const [online, setOnline] = useState(browserOnline);
  useEffect(() => {
    const up = () => setOnline(true);
    const down = () => setOnline(false);
    window.addEventListener("online", up);
    window.addEventListener("offline", down);
    setOnline(browserOnline());
    return () => {
      window.removeEventListener("online", up);
      window.removeEventListener("offline", down);
    };
  }, []);
  return online;
}

function useLoad<T>(
  load: () => Promise<T>,
  deps: DependencyList,
  onError: (error: unknown, setState: (s: PaneState<T>) => void) => void,
) {
  const [state, setState] = useState<PaneState<T>>({ status: "loading" });
  const [attempt, setAttempt] = useState(0);
  const loadRef = useRef(load);
  loadRef.current = load;
  const onErrorRef = useRef(onError);
  onErrorRef.current = onError;

  useEffect(() => {
    let current = true;
    setState({ status: "loading" });
    let promise: Promise<T>;
    try {
      promise = loadRef.current();
    } catch (error) {
      promise = Promise.reject(error);
    }
    promise.then(
      (data) => {
        if (current) setState({ status: "ready", data });
      },
      (error: unknown) => {
        if (current) onErrorRef.current(error, setState);
      },
    );
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [attempt, ...deps]);

  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  return { state, setState, retry };
}

/** Tracks one load beside a route: loading, ready with data, or error; `patch` edits ready data. */
export function usePaneState<T>(load: () => Promise<T>, deps: DependencyList) {
  const { state, setState, retry } = useLoad(load, deps, (error, set) =>
    set({ status: "error", error }),
  );
  const patch = useCallback(
    (update: (data: T) => T) => {
      setState((prev) =>
        prev.status === "ready" ? { status: "ready", data: update(prev.data) } : prev,
      );
    },
    [setState],
  );
  return { state, retry, patch };
}

/** Like usePaneState, but a rejection that is a redirect response navigates there (replacing the entry). */
export function useResource<T>(load: () => Promise<T>, deps: DependencyList) {
  const navigate = useDirectionalNavigate();
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;
  const { state, retry } = useLoad(load, deps, (error, set) => {
    const location = redirectLocation(error);
    if (location) {
      void navigateRef.current(location, { replace: true });
      return;
    }
    set({ status: "error", error });
  });
  return { state, retry };
}
