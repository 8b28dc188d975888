import { afterEach, describe, expect, it } from "vitest";
import { isRouteErrorResponse } from "react-router";
import { LoadFailed, isMissing, loadJson, redirectLocation, redirectToLogin } from "./load";
import { installFakeShell, type FakeShell } from "../test/fakeShell";

let shell: FakeShell;
afterEach(() => shell?.uninstall());

async function thrown(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error("expected the load to fail");
}

describe("loadJson", () => {
  it("parses a 2xx body", async () => {
    shell = installFakeShell({ "GET /api/x": () => ({ status: 201, json: { a: 1 } }) });
    await expect(loadJson("/api/x")).resolves.toEqual({ a: 1 });
  });

  it.each([401, 403])(
    "on %i clears the case data and throws the redirect to /login",
    async (status) => {
      window.sessionStorage.setItem("pellam-case-status", "{}");
      window.sessionStorage.setItem("pellam-case-audit", "{}");
      shell = installFakeShell({ "GET /api/x": () => ({ status }) });
      const error = await thrown(loadJson("/api/x"));
      expect(redirectLocation(error)).toBe("/login");
      expect(window.sessionStorage.getItem("pellam-case-status")).toBeNull();
      expect(window.sessionStorage.getItem("pellam-case-audit")).toBeNull();
    },
  );

  it.each([
    ["a 500", { status: 500, json: {} }, 500],
    ["a 404", { status: 404, json: {} }, 404],
    ["a 200 that is not JSON", { status: 200, text: "<html>" }, 200],
    ["a 204 without a body", { status: 204 }, 204],
    ["no answer", "offline" as const, null],
  ])("on %s throws LoadFailed with that status", async (_name, reply, status) => {
    shell = installFakeShell({ "GET /api/x": () => reply });
    const error = await thrown(loadJson("/api/x"));
    expect(error).toBeInstanceOf(LoadFailed);
    expect(error).toMatchObject({ name: "LoadFailed", message: "Request failed.", status });
  });
});

describe("thrown values", () => {
  it.each([
    ["a redirect", redirectToLogin(), "/login"],
    ["a 200 response", new Response("x"), null],
    ["an error", new Error("x"), null],
    ["nothing", undefined, null],
  ])("redirectLocation of %s", (_name, value, expected) => {
    expect(redirectLocation(value)).toBe(expected);
  });

  it.each([
    ["LoadFailed 404", new LoadFailed(404), true],
    ["LoadFailed 500", new LoadFailed(500), false],
    ["LoadFailed without status", new LoadFailed(), false],
    ["an error", new Error("404"), false],
  ])("isMissing of %s", (_name, value, expected) => {
    expect(isMissing(value)).toBe(expected);
  });

  it("isMissing holds for a router 404 response", () => {
    const routeError = { status: 404, statusText: "Not Found", internal: true, data: "" };
    expect(isRouteErrorResponse(routeError)).toBe(true);
    expect(isMissing(routeError)).toBe(true);
  });
});
