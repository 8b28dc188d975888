import { afterEach, describe, expect, it } from "vitest";
import {
  apiBaseUrl,
  apiExchange,
  apiFetch,
  base64ToBytes,
  bytesToBase64,
  clearApiCache,
  type ApiRequest,
} from "./api";
import { installFakeShell, type FakeShell } from "../test/fakeShell";

let shell: FakeShell;
afterEach(() => shell?.uninstall());

function sentRequest(): ApiRequest {
  const call = shell.commands.find((c) => c.command === "api_request");
  return call!.args.request as ApiRequest;
}

describe("apiFetch request building", () => {
  it("sends a bare path as a GET with no headers and no body", async () => {
    shell = installFakeShell({ "GET /api/me": () => ({ json: { ok: true } }) });
    const res = await apiFetch("/api/me");
    expect(await res.json()).toEqual({ ok: true });
    expect(sentRequest()).toEqual({ method: "GET", path: "/api/me", headers: {} });
  });

  it("upper-cases the method and forwards only content-type and accept", async () => {
    shell = installFakeShell({ "POST /api/x": () => ({ json: {} }) });
    await apiFetch("/api/x", {
      method: "post",
      headers: {
        "Content-Type": "application/json",
        Accept: "text/plain",
        Authorization: "Bearer t",
      },
      body: "{}",
    });
    expect(sentRequest()).toEqual({
      method: "POST",
      path: "/api/x",
      headers: { "content-type": "application/json", accept: "text/plain" },
      body: { kind: "json", text: "{}" },
    });
  });

  it.each([
    ["Headers object", new Headers({ Accept: "a" })],
    [
      "pair list, later pair wins",
      [
        ["accept", "x"],
        ["Accept", "a"],
      ] as [string, string][],
    ],
  ])("reads headers given as a %s", async (_name, headers) => {
    shell = installFakeShell({ "GET /p": () => ({ json: {} }) });
    await apiFetch("/p", { headers });
    expect(sentRequest().headers).toEqual({ accept: "a" });
  });

  it("turns an absolute URL on the API origin into its path and query", async () => {
    shell = installFakeShell({ "GET /api/auth/get-session": () => ({ json: null }) });
    await apiFetch(`${apiBaseUrl}/api/auth/get-session?x=1#frag`);
    expect(sentRequest().path).toBe("/api/auth/get-session?x=1");
  });

  it.each(["https://elsewhere.example/api/me", "//evil.example/api", "not a url"])(
    "fails with Request failed. for %s",
    async (url) => {
      shell = installFakeShell();
      await expect(apiFetch(url)).rejects.toThrow(/^Request failed\.$/);
    },
  );

  it("encodes form data as parts in entry order, files across base64 chunk boundaries", async () => {
    shell = installFakeShell({ "POST /api/upload": () => ({ status: 201, json: {} }) });
    const big = new Uint8Array(32768 * 2 + 5).map((_, i) => (i * 7) % 256);
    const form = new FormData();
    form.append("file", new File([big], "big.bin", { type: "application/octet-stream" }));
    form.append("note", "hello");
    form.append("file", new File(["hi"], "a.txt", { type: "" }));
    await apiFetch("/api/upload", { method: "POST", body: form });
    const body = sentRequest().body!;
    expect(body.kind).toBe("form");
    if (body.kind !== "form") return;
    expect(body.parts.map((p) => [p.kind, p.name])).toEqual([
      ["file", "file"],
      ["field", "note"],
      ["file", "file"],
    ]);
    const first = body.parts[0];
    if (first.kind !== "file") throw new Error("expected a file part");
    expect(first.filename).toBe("big.bin");
    expect(base64ToBytes(first.data)).toEqual(big);
    expect(body.parts[2]).toMatchObject({ filename: "a.txt", type: "", data: btoa("hi") });
  });

  it("fails a Blob body with Request failed., not the internal reason", async () => {
    shell = installFakeShell();
    await expect(apiFetch("/api/x", { method: "POST", body: new Blob(["x"]) })).rejects.toThrow(
      /^Request failed\.$/,
    );
    expect(shell.commands).toHaveLength(0);
  });
});

describe("apiFetch answers", () => {
  it.each([204, 205, 304])("gives a null body for status %i without failing", async (status) => {
    shell = installFakeShell({ "POST /api/x": () => ({ status, text: "" }) });
    const res = await apiFetch("/api/x", { method: "POST", body: "{}" });
    expect(res.status).toBe(status);
    expect(res.body).toBeNull();
  });

  it("reports 204 as ok", async () => {
    shell = installFakeShell({ "DELETE /api/x": () => ({ status: 204 }) });
    expect((await apiFetch("/api/x", { method: "DELETE" })).ok).toBe(true);
  });

  it("hides set-cookie in any letter case and keeps other repeated headers", async () => {
    shell = installFakeShell({
      "GET /api/x": () => ({
        json: {},
        headers: [
          ["set-cookie", "a=1"],
          ["Set-Cookie", "b=2"],
          ["x-tag", "one"],
          ["x-tag", "two"],
          ["bad name", "skipped"],
        ],
      }),
    });
    const res = await apiFetch("/api/x");
    expect(res.headers.get("set-cookie")).toBeNull();
    expect(res.headers.get("x-tag")).toBe("one, two");
  });

  it("returns error statuses as responses", async () => {
    shell = installFakeShell({
      "GET /api/x": () => ({ status: 500, statusText: "Internal Server Error", json: {} }),
    });
    const res = await apiFetch("/api/x");
    expect([res.ok, res.status, res.statusText]).toEqual([false, 500, "Internal Server Error"]);
  });

  it.each([
    ["a status below 200", { status: 199, json: {} }],
    ["a status above 599", { status: 600, json: {} }],
    ["a reason phrase with a line break", { status: 200, statusText: "OK\r\nx-a: b", json: {} }],
  ])("fails %s with Request failed., as apiExchange does", async (_case, reply) => {
    shell = installFakeShell({ "GET /api/x": () => reply });
    await expect(apiFetch("/api/x")).rejects.toThrow(/^Request failed\.$/);
    await expect(apiExchange("/api/x")).rejects.toThrow(/^Request failed\.$/);
  });

  it("fails with Request failed. when the shell refuses or is missing", async () => {
    shell = installFakeShell({ "GET /api/x": () => "offline" });
    await expect(apiFetch("/api/x")).rejects.toThrow(/^Request failed\.$/);
    shell.uninstall();
    await expect(apiFetch("/api/x")).rejects.toThrow(/^Request failed\.$/);
  });
});

describe("clearApiCache", () => {
  it("resolves even when the shell fails", async () => {
    shell = installFakeShell();
    shell.setOffline(true);
    await expect(clearApiCache()).resolves.toBeUndefined();
    expect(shell.commands.map((c) => c.command)).toEqual(["clear_api_cache"]);
  });
});

describe("base64", () => {
  it.each([[""], ["a"], ["ab"], ["abc"], ["\u00ff\u0000\u0080"]])("round-trips %j", (text) => {
    const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
    expect(base64ToBytes(bytesToBase64(bytes))).toEqual(bytes);
  });
});
