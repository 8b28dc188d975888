// Load-state hooks for components: whether the window is online, and
// `useLoad`, the one way a component loads data. A load re-runs when its
// inputs change or on retry (optionally after a pause, or not at all while
// disabled), only the newest run's answer is kept, and the caller says
// explicitly whether a refused session sends the window to sign-in or shows
// as an error in place:
//
//   const { state, retry } = useLoad(() => loadStaff(orgId), [orgId], { signIn: "on-401" });
//   if (state.status === "error") return <ErrorState title="Couldn't load staff" onRetry={retry} />;

import { useCallback, useEffect, useRef, useState, type DependencyList } from "react";
import { redirectLocation, redirectToLogin } from "./load";
import { useDirectionalNavigate } from "./navigation";

export type PaneState<T> =
  { status: "loading" } | { status: "ready"; data: T } | { status: "error"; error: unknown };

/** A load's state; "idle" only while the load is disabled. */
export type LoadState<T> = { status: "idle" } | PaneState<T>;

/**
 * What a refused answer means for this call:
 * - "on-401-or-403": a 401 or 403 answer goes to sign-in (the case clients' "unauthorized");
 * - "on-401": only a 401 does; a 403 shows as an error like any other failure;
 * - "never": every failure shows as an error.
 * A rule other than "never" also follows a rejection that is a redirect
 * response (what `loadJson` throws for a refused session).
 */
export type SignInRule = "on-401-or-403" | "on-401" | "never";

export interface LoadOptions {
  signIn: SignInRule;
  /** Wait this long after the inputs last changed before loading (the state is "loading" meanwhile). */
  delayMs?: number;
  /** While false nothing is loaded and the state is "idle". */
  enabled?: boolean;
}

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

function answerStatus(error: unknown): number | null {
  if (typeof error !== "object" || error === null || !("status" in error)) return null;
  return typeof error.status === "number" ? error.status : null;
}

/** Where `error` sends the window under `rule`, or null when it is shown in place. */
export function signInLocation(rule: SignInRule, error: unknown): string | null {
  if (rule === "never") return null;
  const redirect = redirectLocation(error);
  if (redirect) return redirect;
  const status = answerStatus(error);
  const refused = status === 401 || (rule === "on-401-or-403" && status === 403);
  // The same way out as a loader's: the case data is forgot and the sign-in
  // page shows its form even while the session request still reports a user.
  return refused ? redirectLocation(redirectToLogin()) : null;
}

/**
 * A function that applies `rule` to a failure: true when it sent the window
 * to sign-in (replacing the entry), false when the caller shows the failure.
 */
export function useSignIn(rule: SignInRule): (error: unknown) => boolean {
  const navigate = useDirectionalNavigate();
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;
  return useCallback(
    (error: unknown) => {
      const location = signInLocation(rule, error);
      if (location === null) return false;
      void navigateRef.current(location, { replace: true });
      return true;
    },
    [rule],
  );
}

const loadingState = { status: "loading" } as const;
const idleState = { status: "idle" } as const;

function sameInputs(a: DependencyList, b: DependencyList): boolean {
  return a.length === b.length && a.every((value, index) => Object.is(value, b[index]));
}

/** A state and the inputs it answers. */
interface Keyed<T> {
  state: LoadState<T>;
  inputs: DependencyList;
}

function useLoadState<T>(
  load: () => Promise<T>,
  deps: DependencyList,
  { delayMs = 0, enabled = true }: Omit<LoadOptions, "signIn">,
  claim: (error: unknown) => boolean,
) {
  const [keyed, setKeyed] = useState<Keyed<T>>(() => ({
    state: enabled ? { status: "loading" } : { status: "idle" },
    inputs: deps,
  }));
  const [attempt, setAttempt] = useState(0);
  const loadRef = useRef(load);
  loadRef.current = load;
  const claimRef = useRef(claim);
  claimRef.current = claim;

  useEffect(() => {
    const inputs = deps;
    if (!enabled) {
      setKeyed({ state: { status: "idle" }, inputs });
      return;
    }
    let current = true;
    setKeyed({ state: { status: "loading" }, inputs });
    const run = () => {
      let promise: Promise<T>;
      try {
        promise = loadRef.current();
      } catch (error) {
        promise = Promise.reject(error);
      }
      promise.then(
        (data) => {
          if (current) setKeyed({ state: { status: "ready", data }, inputs });
        },
        (error: unknown) => {
          if (!current || claimRef.current(error)) return;
          setKeyed({ state: { status: "error", error }, inputs });
        },
      );
    };
    const timer = delayMs > 0 ? window.setTimeout(run, delayMs) : null;
    if (timer === null) run();
    return () => {
      current = false;
      if (timer !== null) window.clearTimeout(timer);
    };
    // The caller's `deps` are the load's inputs (the closure is read through a ref).
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [enabled, delayMs, attempt, ...deps]);

  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  const patch = useCallback((update: (data: T) => T) => {
    setKeyed((prev) =>
      prev.state.status === "ready" ? { state: { status: "ready", data: update(prev.state.data) }, inputs: prev.inputs } : prev,
    );
  }, []);
  // The render that follows a change of inputs comes before the effect that
  // starts the new load: it must not show the answer to the old inputs under
  // the new ones (a filter's new label over the previous filter's cases).
  let state = keyed.state;
  if (!enabled) state = idleState;
  else if (!sameInputs(keyed.inputs, deps)) state = loadingState;
  return { state, retry, patch };
}

/**
 * Runs `load` on mount, whenever `deps` change and on `retry`; an answer of
 * a run that a newer one superseded is dropped. A failure that the sign-in
 * rule claims leaves the state "loading" while the window moves to sign-in.
 * `patch` edits ready data in place. Needs a router (for the way to sign-in).
 */
export function useLoad<T>(load: () => Promise<T>, deps: DependencyList, options: LoadOptions) {
  return useLoadState(load, deps, options, useSignIn(options.signIn));
}


function paneState<T>(state: LoadState<T>): PaneState<T> {
  return state.status === "idle" ? loadingState : state;
}

const showEveryFailure = () => false;

/** Tracks one load beside a route: loading, ready with data, or error; `patch` edits ready data. Works outside a router. */
export function usePaneState<T>(load: () => Promise<T>, deps: DependencyList) {
  const { state, retry, patch } = useLoadState(load, deps, {}, showEveryFailure);
  return { state: paneState(state), retry, patch };
}

/** Like usePaneState, but a rejection that is a redirect response navigates there (replacing the entry). */
export function useResource<T>(load: () => Promise<T>, deps: DependencyList) {
  const { state, retry } = useLoad(load, deps, { signIn: "on-401-or-403" });
  return { state: paneState(state), retry };
}
