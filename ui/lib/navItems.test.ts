import { describe, expect, it } from "vitest";
import { isCurrentNavItem, matchesQuery, navItemMatches, navItems } from "./navItems";

describe("matchesQuery", () => {
  it.each([
    ["", ["Labels"], true],
    ["   ", ["Labels"], true],
    ["lab", ["Labels"], true],
    ["LAB", ["Labels"], true],
    ["my  queue", ["My queue"], true],
    ["queue my", ["My queue"], true],
    ["my zz", ["My queue"], false],
    ["tags", ["Labels", "settings tags", "settings"], true],
    ["bels set", ["Labels", undefined, "settings"], true],
    ["s t", [null, undefined], false],
  ] as const)("%j over %j is %s", (query, fields, expected) => {
    expect(matchesQuery(query, ...fields)).toBe(expected);
  });

  it.each([
    ["tags", ["labels"]],
    ["zz", []],
    ["people", ["constituents"]],
    ["cases", ["my_queue", "unassigned", "all_open", "cases"]],
    ["workspace", ["templates", "appointments"]],
  ])("the navigation search %j keeps %j", (query, ids) => {
    expect(navItems.filter((i) => navItemMatches(i, query)).map((i) => i.id)).toEqual(ids);
  });
});

describe("isCurrentNavItem", () => {
  const current = (pathname: string, search = "") =>
    navItems.filter((item) => isCurrentNavItem(item, pathname, search)).map((i) => i.id);

  it.each([
    ["/dashboard/cases", "?queue=mine", ["my_queue"]],
    ["/dashboard/cases", "?queue=open", ["all_open"]],
    ["/dashboard/cases", "", ["cases"]],
    ["/dashboard/cases", "?queue=bogus", ["cases"]],
    ["/dashboard/cases", "?queue=open&contactMethod=email", []],
    ["/dashboard/cases/c1", "?queue=mine", []],
    ["/dashboard/constituents/p1", "", ["constituents"]],
    ["/dashboard/constituents", "", ["constituents"]],
    ["/dashboard/constituentsX", "", []],
    ["/dashboard/overview", "", ["dashboard"]],
    ["/dashboard/overview/more", "", []],
    ["/dashboard/settings/labels", "", ["labels"]],
  ])("%s%s marks %j", (pathname, search, ids) => {
    expect(current(pathname, search)).toEqual(ids);
  });
});
