// A fake of the shell's injected primitives for component and route tests.
// `api_request` calls are answered by handlers keyed "METHOD /path" (the path
// without its query); anything unrouted answers 404. Events subscribed with
// event_listen can be fired with `emit`.
//
//   const shell = installFakeShell({
//     "GET /api/me": () => ({ json: { user, organizations } }),
//     "POST /api/auth/sign-in/email": (req) => (req.json().password === "x" ? { json: {} } : { status: 401 }),
//   });
//   ...
//   expect(shell.requests.map((r) => r.key)).toContain("GET /api/me");

import { act } from "@testing-library/react";
import type { ApiBody, ApiRequest, ApiResponse } from "../lib/api";
import type { ShellIpc } from "../lib/ipc";

export interface FakeRequest {
  key: string;
  method: string;
  /** Path with its query, exactly as the page sent it. */
  path: string;
  pathname: string;
  query: URLSearchParams;
  headers: Record<string, string>;
  body?: ApiBody;
  /** The JSON body parsed (null when there is none or it is not JSON). */
  json(): Record<string, unknown> | null;
}

export interface FakeReply {
  status?: number;
  statusText?: string;
  json?: unknown;
  text?: string;
  /** A binary body, sent as is (takes the place of json and text). */
  bytes?: Uint8Array;
  headers?: [string, string][];
}

/** A reply, "offline" (the shell rejects with "Request failed."), or a promise of either. */
export type FakeOutcome = FakeReply | "offline";
export type FakeHandler = (request: FakeRequest) => FakeOutcome | Promise<FakeOutcome>;

export interface FakeShell {
  requests: FakeRequest[];
  /** Every command call, api_request included, in call order. */
  commands: { command: string; args: Record<string, unknown> }[];
  on(key: string, handler: FakeHandler): void;
  /** Makes every command fail, as when the shell is unreachable. */
  setOffline(offline: boolean): void;
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
  uninstall(): void;
}

/** The shell refuses these paths before anything is sent. */
function refusedByShell(path: string): boolean {
  const beforeQuery = path.split("?", 1)[0];
  return (
    !path.startsWith("/") ||
    ["//", "..", "@", "\\"].some((s) => path.includes(s)) ||
    beforeQuery.includes(":")
  );
}

/** Encodes text as the shell sends a body: UTF-8 bytes in base64. */
export function encodeBase64(text: string): string {
  return bytesToBase64(new TextEncoder().encode(text));
}

function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (const b of bytes) binary += String.fromCharCode(b);
  return btoa(binary);
}

export interface FakeShellOptions {
  /** Answers requests no route handles; without it they get a 404. */
  fallback?: FakeHandler;
}

export function installFakeShell(
  routes: Record<string, FakeHandler> = {},
  options: FakeShellOptions = {},
): FakeShell {
  const handlers = new Map(Object.entries(routes));
  const callbacks = new Map<number, (payload: unknown) => void>();
  const listeners = new Map<number, { event: string; handler: number }>();
  let nextId = 1;
  let offline = false;
  const requests: FakeRequest[] = [];
  const commands: FakeShell["commands"] = [];

  async function apiRequest(request: ApiRequest): Promise<ApiResponse> {
    const [pathname, search = ""] = request.path.split(/\?(.*)/s, 2);
    const method = request.method.toUpperCase();
    const key = `${method} ${pathname}`;
    const recorded: FakeRequest = {
      key,
      method,
      path: request.path,
      pathname,
      query: new URLSearchParams(search),
      headers: request.headers ?? {},
      body: request.body,
      json() {
        if (!request.body || request.body.kind !== "json") return null;
        try {
          return JSON.parse(request.body.text) as Record<string, unknown>;
        } catch {
          return null;
        }
      },
    };
    requests.push(recorded);
    if (refusedByShell(request.path)) throw new Error("Request failed.");
    const handler = handlers.get(key);
    const route = handler ?? options.fallback;
    const outcome: FakeOutcome = route
      ? await route(recorded)
      : { status: 404, json: { error: "not found" } };
    if (outcome === "offline") throw new Error("Request failed.");
    const status = outcome.status ?? 200;
    const text = outcome.text ?? (outcome.json !== undefined ? JSON.stringify(outcome.json) : "");
    return {
      status,
      statusText: outcome.statusText ?? "",
      headers: outcome.headers ?? [["content-type", "application/json"]],
      body:
        status === 204 || status === 304
          ? ""
          : outcome.bytes
            ? bytesToBase64(outcome.bytes)
            : encodeBase64(text),
    };
  }

  const ipc: ShellIpc = {
    async invoke(command, args = {}) {
      commands.push({ command, args });
      if (offline) throw new Error("Request failed.");
      switch (command) {
        case "api_request":
          return apiRequest(args.request as ApiRequest);
        case "clear_api_cache":
          return null;
        case "event_listen": {
          const id = nextId++;
          listeners.set(id, { event: String(args.event), handler: Number(args.handler) });
          return id;
        }
        case "event_unlisten":
          listeners.delete(Number(args.eventId));
          return null;
        default:
          throw new Error(`Unknown command ${command}`);
      }
    },
    registerCallback(callback) {
      const id = nextId++;
      callbacks.set(id, callback);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  };

  const previous = window.__PELLAM_IPC__;
  window.__PELLAM_IPC__ = ipc;

  return {
    requests,
    commands,
    on(key, handler) {
      handlers.set(key, handler);
    },
    setOffline(value) {
      offline = value;
    },
    emit(event, payload = null) {
      for (const [id, listener] of listeners) {
        if (listener.event !== event) continue;
        callbacks.get(listener.handler)?.({ event, id, payload });
      }
    },
    listenerCount(event) {
      return [...listeners.values()].filter((l) => l.event === event).length;
    },
    uninstall() {
      if (previous) window.__PELLAM_IPC__ = previous;
      else delete window.__PELLAM_IPC__;
    },
  };
}

/** Sets the browser's online flag and fires the matching window event. */
export function setBrowserOnline(online: boolean): void {
  Object.defineProperty(window.navigator, "onLine", { configurable: true, get: () => online });
  act(() => {
    window.dispatchEvent(new Event(online ? "online" : "offline"));
  });
}
