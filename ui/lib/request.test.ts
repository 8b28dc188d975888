import { afterEach, describe, expect, it } from "vitest";
import {
  isRequestError,
  requestBytes,
  requestJson,
  requestPolicy,
  RequestError,
  sendRequest,
  type RequestPolicy,
} from "./request";
import { installFakeShell, type FakeReply, type FakeShell } from "../test/fakeShell";

let shell: FakeShell;
afterEach(() => {
  shell?.uninstall();
  window.sessionStorage.clear();
});

class OwnError extends RequestError {
  constructor(reason: RequestError["reason"], status: number | null) {
    super(reason, status);
    this.name = "OwnError";
  }
}

const strict: RequestPolicy = requestPolicy({
  forbidden: "forbidden",
  conflict: "conflict",
  error: (reason, status) => new OwnError(reason, status),
});

async function thrown(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error("expected the request to fail");
}

describe("sendRequest", () => {
  it.each([
    ["a leading byte order mark", [0xef, 0xbb, 0xbf, 0x7b, 0x7d]],
    ["letters beyond ASCII", [...new TextEncoder().encode('{"name":"Zoë Ó Súilleabháin 🙂"}')]],
    ["a malformed sequence", [0x22, 0xc3, 0x28, 0xff, 0x22]],
    ["a sequence cut at the end", [0x22, 0x61, 0x22, 0xe2, 0x82]],
  ])("reads the text with %s as Response.text() does", async (_case, bytes) => {
    const body = new Uint8Array(bytes);
    shell = installFakeShell({ "GET /api/x": () => ({ bytes: body }) });
    const answer = await sendRequest("/api/x");
    expect(answer.text).toBe(await new Response(body).text());
  });

  it("sends the method, the encoded query, JSON headers and body", async () => {
    shell = installFakeShell({
      "POST /api/x": () => ({ status: 201, statusText: "Created", json: { id: "c1" } }),
    });
    const answer = await sendRequest("/api/x", {
      method: "POST",
      query: [
        ["organizationId", "o 1"],
        ["q", "a..b"],
        ["skip", undefined],
      ],
      json: { title: "Hi" },
    });
    expect(answer).toEqual({
      status: 201,
      statusText: "Created",
      ok: true,
      body: { id: "c1" },
      text: '{"id":"c1"}',
      unreadable: false,
    });
    const [sent] = shell.requests;
    expect(sent.path).toBe("/api/x?organizationId=o+1&q=a%2E%2Eb");
    expect(sent.headers).toEqual({
      accept: "application/json",
      "content-type": "application/json",
    });
    expect(sent.json()).toEqual({ title: "Hi" });
  });

  it("sends form data as a form and a bodiless request with accept only", async () => {
    shell = installFakeShell({
      "POST /api/upload": () => ({ json: {} }),
      "GET /api/y": () => ({ json: [] }),
    });
    const form = new FormData();
    form.append("name", "letter");
    await sendRequest("/api/upload", { method: "POST", form });
    await sendRequest("/api/y");
    expect(shell.requests[0].body).toEqual({
      kind: "form",
      parts: [{ kind: "field", name: "name", value: "letter" }],
    });
    expect(shell.requests[1].headers).toEqual({ accept: "application/json" });
    expect(shell.requests[1].body).toBeUndefined();
  });

  it.each<[string, FakeReply, { status: number; ok: boolean; body: unknown; unreadable: boolean }]>(
    [
      [
        "a 404 with JSON",
        { status: 404, json: { error: "x" } },
        { status: 404, ok: false, body: { error: "x" }, unreadable: false },
      ],
      [
        "a 500 without a body",
        { status: 500 },
        { status: 500, ok: false, body: null, unreadable: false },
      ],
      [
        "a 200 that is not JSON",
        { status: 200, text: "<html>" },
        { status: 200, ok: true, body: null, unreadable: true },
      ],
      ["a 204", { status: 204 }, { status: 204, ok: true, body: null, unreadable: false }],
      [
        "a 205 with stray bytes",
        { status: 205, text: "x" },
        { status: 205, ok: true, body: null, unreadable: false },
      ],
      ["a 409", { status: 409, json: {} }, { status: 409, ok: false, body: {}, unreadable: false }],
    ],
  )("hands back %s for the caller to judge", async (_name, reply, expected) => {
    shell = installFakeShell({ "GET /api/x": () => reply });
    await expect(sendRequest("/api/x")).resolves.toMatchObject(expected);
  });

  it.each<[string, FakeReply | "offline", RequestPolicy | undefined, string, number | null]>([
    ["no answer", "offline", undefined, "offline", null],
    ["a 401", { status: 401 }, undefined, "unauthorized", 401],
    ["a 403", { status: 403 }, undefined, "unauthorized", 403],
    ["a 403 to a client that tells it apart", { status: 403 }, strict, "forbidden", 403],
    ["no answer to a client with its own error", "offline", strict, "offline", null],
  ])("throws on %s", async (_name, reply, policy, reason, status) => {
    shell = installFakeShell({ "GET /api/x": () => reply });
    const error = await thrown(sendRequest("/api/x", { policy }));
    expect(isRequestError(error)).toBe(true);
    expect(error).toMatchObject({ reason, status });
    expect(error).toBeInstanceOf(policy === strict ? OwnError : RequestError);
  });

  it("forgets the window's case data on 401 but not on 403", async () => {
    for (const status of [403, 401]) {
      window.sessionStorage.setItem("pellam-case-status", "{}");
      shell = installFakeShell({ "GET /api/x": () => ({ status }) });
      await thrown(sendRequest("/api/x"));
      const kept = window.sessionStorage.getItem("pellam-case-status");
      expect(kept === null).toBe(status === 401);
      shell.uninstall();
    }
  });
  it("hands 401 and 403 back, keeping the case data, to a client that judges them itself", async () => {
    const answering = requestPolicy({ sessionRefusal: "answer" });
    window.sessionStorage.setItem("pellam-case-status", "{}");
    for (const status of [401, 403]) {
      shell = installFakeShell({ "POST /api/sign-in": () => ({ status, json: { code: "NO" } }) });
      const answer = await sendRequest("/api/sign-in", { method: "POST", policy: answering });
      expect(answer).toMatchObject({ status, ok: false, body: { code: "NO" } });
      shell.uninstall();
    }
    expect(window.sessionStorage.getItem("pellam-case-status")).toBe("{}");
  });
});

describe("requestJson", () => {
  it.each<[string, FakeReply, RequestPolicy | undefined, string]>([
    ["a 404", { status: 404, json: {} }, undefined, "missing"],
    ["a 409", { status: 409, json: {} }, undefined, "failed"],
    ["a 409 to a client that tells it apart", { status: 409, json: {} }, strict, "conflict"],
    ["a 400 to that client", { status: 400, json: {} }, strict, "failed"],
    ["a 500", { status: 500, json: {} }, undefined, "failed"],
    ["a 302", { status: 302, json: {} }, undefined, "failed"],
    ["a 200 that is not JSON", { status: 200, text: "not json" }, undefined, "failed"],
    ["a 204", { status: 204 }, undefined, "failed"],
  ])("turns %s into the matching reason", async (_name, reply, policy, reason) => {
    shell = installFakeShell({ "GET /api/x": () => reply });
    const error = await thrown(requestJson("/api/x", { policy }));
    expect(error).toMatchObject({ reason, status: reply.status });
    if (policy === strict) expect(error).toBeInstanceOf(OwnError);
  });

  it("gives the body of a 2xx, checked by `read` when given", async () => {
    shell = installFakeShell({
      "GET /api/list": () => ({ json: [1, 2] }),
      "GET /api/object": () => ({ json: { cases: [] } }),
    });
    const asList = (body: unknown) => (Array.isArray(body) ? (body as number[]) : null);
    await expect(requestJson("/api/list")).resolves.toEqual([1, 2]);
    await expect(requestJson("/api/list", { read: asList })).resolves.toEqual([1, 2]);
    const error = await thrown(requestJson("/api/object", { read: asList, policy: strict }));
    expect(error).toBeInstanceOf(OwnError);
    expect(error).toMatchObject({ reason: "failed", status: 200 });
  });

  it("isRequestError holds for the base and its subclasses only", () => {
    expect(isRequestError(new RequestError("failed"))).toBe(true);
    expect(isRequestError(new OwnError("missing", 404))).toBe(true);
    expect(isRequestError(new Error("failed"))).toBe(false);
    expect(isRequestError({ reason: "failed", status: 500 })).toBe(false);
  });
});

describe("requestBytes", () => {
  it("hands back a 2xx body as the exact bytes, non-text ones included", async () => {
    const bytes = new Uint8Array([0, 255, 128, 10, 13, 0xc3]);
    shell = installFakeShell({
      "GET /api/doc": () => ({ bytes, headers: [["content-type", "application/octet-stream"]] }),
    });
    const blob = await requestBytes("/api/doc", { query: [["organizationId", "o1"]] });
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(bytes);
    expect(shell.requests[0].path).toBe("/api/doc?organizationId=o1");
  });

  it.each([
    ["a 404", { status: 404 } as FakeReply, "missing"],
    ["a 500", { status: 500 } as FakeReply, "failed"],
    ["no answer", "offline" as const, "offline"],
  ])("fails with the policy's error on %s", async (_name, reply, reason) => {
    shell = installFakeShell({ "GET /api/doc": () => reply });
    const error = await thrown(requestBytes("/api/doc", { policy: strict }));
    expect(error).toBeInstanceOf(OwnError);
    expect(error).toMatchObject({ reason });
  });
});
