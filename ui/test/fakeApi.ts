// A scripted API server over the fake shell channel: one handler sees every
// request with its path, query and parsed JSON body, so tests of the cases
// client and its screens go through the real request path.
//
//   const api = installFakeApi((req) => req.path === "/api/crm/cases" ? json(200, []) : json(404, {}));
//   ...
//   expect(api.requests[0].query.get("status")).toBe("all");

import { installFakeShell, type FakeReply } from "./fakeShell";

export interface FakeRequest {
  method: string;
  /** The path without its query. */
  path: string;
  query: URLSearchParams;
  /** The raw query string as sent, without "?". */
  rawQuery: string;
  /** The JSON body parsed, or undefined when none was sent. */
  body: unknown;
}

export interface FakeAnswer {
  status: number;
  body?: unknown;
  /** Sent as is instead of the JSON of `body`. */
  text?: string;
}

export type FakeHandler = (
  request: FakeRequest,
) => FakeAnswer | "offline" | Promise<FakeAnswer | "offline">;

export function json(status: number, body?: unknown): FakeAnswer {
  return { status, body };
}

export interface FakeApi {
  requests: FakeRequest[];
  setHandler(handler: FakeHandler): void;
  uninstall(): void;
}

export function installFakeApi(initial: FakeHandler): FakeApi {
  let handler = initial;
  const requests: FakeRequest[] = [];
  const shell = installFakeShell(
    {},
    {
      async fallback(sent) {
        const rawQuery = sent.path.includes("?") ? sent.path.slice(sent.path.indexOf("?") + 1) : "";
        const body =
          sent.body?.kind === "json" ? (JSON.parse(sent.body.text) as unknown) : undefined;
        const request: FakeRequest = {
          method: sent.method,
          path: sent.pathname,
          rawQuery,
          query: sent.query,
          body,
        };
        requests.push(request);
        const answer = await handler(request);
        if (answer === "offline") return "offline";
        const reply: FakeReply = { status: answer.status };
        if (answer.text !== undefined) reply.text = answer.text;
        else if (answer.body !== undefined) reply.json = answer.body;
        return reply;
      },
    },
  );
  return {
    requests,
    setHandler(next) {
      handler = next;
    },
    uninstall: () => shell.uninstall(),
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
