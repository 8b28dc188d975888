import { describe, expect, it } from "vitest";
import { buildQuery, withQuery } from "./query";

describe("query building", () => {
  it.each([
    [
      "keeps pair order",
      [
        ["organizationId", "o1"],
        ["status", "all"],
      ],
      "organizationId=o1&status=all",
    ],
    [
      "form-encodes spaces and reserved characters",
      [["q", "a b&c=d/e@f:g\\h"]],
      "q=a+b%26c%3Dd%2Fe%40f%3Ag%5Ch",
    ],
    [
      "writes dots as %2E so '..' never reaches the shell",
      [["search", "passport..."]],
      "search=passport%2E%2E%2E",
    ],
    ["encodes dots in an e-mail too", [["q", "a.b@c.org"]], "q=a%2Eb%40c%2Eorg"],
    [
      "leaves out null and undefined values",
      [
        ["a", null],
        ["b", undefined],
        ["c", 0],
      ],
      "c=0",
    ],
    ["encodes non-ASCII as UTF-8", [["q", "café"]], "q=caf%C3%A9"],
  ] as const)("%s", (_name, pairs, expected) => {
    expect(buildQuery(pairs)).toBe(expected);
    expect(buildQuery(pairs)).not.toContain("..");
  });

  it("accepts an object of values", () => {
    expect(buildQuery({ organizationId: "o 1", page: 2 })).toBe("organizationId=o+1&page=2");
  });

  it("round-trips through standard decoding", () => {
    const text = "passport.. renewal?#&+";
    const query = buildQuery([["search", text]]);
    expect(new URLSearchParams(query).get("search")).toBe(text);
  });

  it.each([
    [
      "/api/crm/bootstrap",
      { organizationId: "org.1" },
      "/api/crm/bootstrap?organizationId=org%2E1",
    ],
    ["/api/me", {}, "/api/me"],
  ] as const)("withQuery(%s)", (path, params, expected) => {
    expect(withQuery(path, params)).toBe(expected);
  });
});
