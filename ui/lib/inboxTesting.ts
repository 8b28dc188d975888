// Test support: a scripted API server behind the shell's command channel, so
// tests of the cases client and its screens go through the real `apiFetch`.
//
//   const api = installFakeApi((req) => req.path === "/api/crm/cases" ? json(200, []) : json(404, {}));
//   ...
//   expect(api.requests[0].query.get("status")).toBe("all");

import type { ShellIpc } from "./ipc";

export interface FakeRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  /** The raw query string as sent, without "?". */
  rawQuery: string;
  body: unknown;
}

export interface FakeAnswer {
  status: number;
  body?: unknown;
  /** Sent as is instead of the JSON of `body`. */
  text?: string;
}

export type FakeHandler = (request: FakeRequest) => FakeAnswer | "offline" | Promise<FakeAnswer | "offline">;

export function json(status: number, body?: unknown): FakeAnswer {
  return { status, body };
}

function toBase64(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}

export interface FakeApi {
  requests: FakeRequest[];
  setHandler(handler: FakeHandler): void;
  uninstall(): void;
}

export function installFakeApi(initial: FakeHandler): FakeApi {
  let handler = initial;
  const requests: FakeRequest[] = [];
  const ipc: ShellIpc = {
    async invoke(command, args) {
      if (command !== "api_request") throw new Error(`unexpected command ${command}`);
      const request = (args as { request: { method: string; path: string; body?: { text?: string } } }).request;
      const [path, rawQuery = ""] = request.path.split("?", 2);
      let body: unknown = undefined;
      if (request.body?.text !== undefined) body = JSON.parse(request.body.text) as unknown;
      const fake: FakeRequest = { method: request.method, path, rawQuery, query: new URLSearchParams(rawQuery), body };
      requests.push(fake);
      const answer = await handler(fake);
      if (answer === "offline") throw new Error("Request failed.");
      const text = answer.text ?? (answer.body === undefined ? "" : JSON.stringify(answer.body));
      return { status: answer.status, statusText: "", headers: [["content-type", "application/json"]], body: toBase64(text) };
    },
    registerCallback() {
      return 0;
    },
    unregisterCallback() {},
  };
  const previous = window.__PELLAM_IPC__;
  window.__PELLAM_IPC__ = ipc;
  return {
    requests,
    setHandler(next) {
      handler = next;
    },
    uninstall() {
      window.__PELLAM_IPC__ = previous;
    },
  };
}

/** A raw case object as the server sends it, with overridable fields. */
export function rawCase(fields: Record<string, unknown> & { id: string }): Record<string, unknown> {
  return {
    title: `Case ${fields.id}`,
    status: "need_more_info",
    priority: "normal",
    contactMethod: "phone",
    openedAt: "2025-03-01T10:00:00Z",
    constituentFirstName: "Sam",
    constituentLastName: "Lee",
    ...fields,
  };
}
