// The shell's page-side primitives, injected into the top frame of every
// application window before any page script runs.
//
// Commands of the shell itself:
//   event_listen   { event: string, target: { kind: "Any" }, handler: callbackId } -> listener id
//   event_unlisten { event: string, eventId: number } -> null
// An event reaches its handler as { event, id, payload }.

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface ShellIpc {
  /** Calls a native command; resolves with its JSON result or rejects with an Error carrying its message. */
  invoke(command: string, args?: Record<string, unknown>, options?: InvokeOptions): Promise<unknown>;
  /** Registers a page function the shell may call later; returns its id. */
  registerCallback(callback: (payload: unknown) => void, once?: boolean): number;
  /** Drops a registration made with registerCallback. */
  unregisterCallback(id: number): void;
}

export interface ShellEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

declare global {
  interface Window {
    __PELLAM_IPC__?: ShellIpc;
  }
}

/** The injected primitives, or null when the page runs outside the shell (tests, a plain browser). */
export function shellIpc(): ShellIpc | null {
  return typeof window !== "undefined" && window.__PELLAM_IPC__ ? window.__PELLAM_IPC__ : null;
}
