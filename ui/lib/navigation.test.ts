import { describe, expect, it } from "vitest";
import { markNavDirection, navDirection, targetPathname } from "./navigation";

describe("navDirection", () => {
  it.each([
    ["/dashboard/cases", "/dashboard/cases/c1", "forward"],
    ["/dashboard/cases/c1", "/dashboard/cases", "back"],
    ["/dashboard/contacts", "/dashboard/templates", "lateral"],
    ["/", "/login", "forward"],
    ["/dashboard//cases/", "/dashboard/cases", "lateral"],
    ["/dashboard", "/", "back"],
  ] as const)("%s -> %s is %s", (from, to, expected) => {
    expect(navDirection(from, to)).toBe(expected);
  });
});

describe("targetPathname", () => {
  it.each([
    ["/dashboard/cases?queue=mine", "/dashboard/cases"],
    ["?queue=open", "/current"],
    ["#top", "/current"],
    ["/a#b", "/a"],
    [{ search: "?x=1" }, "/current"],
    [{ pathname: "/b" }, "/b"],
  ])("%j", (to, expected) => {
    expect(targetPathname(to, "/current")).toBe(expected);
  });
});

it("markNavDirection writes data-nav on the document element", () => {
  markNavDirection("back");
  expect(document.documentElement.dataset.nav).toBe("back");
});
