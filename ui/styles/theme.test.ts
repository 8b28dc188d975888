// The theme's two forms: every colour has a dark value, and the text and
// control pairs the screens use keep WCAG AA contrast in both.

import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { tones } from "../lib/vocabulary";

const themeCss = readFileSync(resolve(__dirname, "theme.css"), "utf8");

function declarations(block: string): Map<string, string> {
  const found = new Map<string, string>();
  for (const match of block.matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g))
    found.set(match[1], match[2].trim());
  return found;
}

function themes(): { light: Map<string, string>; dark: Map<string, string> } {
  const darkAt = themeCss.indexOf("@media (prefers-color-scheme: dark)");
  expect(darkAt).toBeGreaterThan(0);
  const light = declarations(themeCss.slice(0, darkAt));
  const dark = new Map([...light, ...declarations(themeCss.slice(darkAt))]);
  return { light, dark };
}

function channels(hex: string): number[] {
  const match = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(hex);
  if (!match) throw new Error(`not a plain hex colour: ${hex}`);
  const digits = match[1].length === 3 ? [...match[1]].map((d) => d + d).join("") : match[1];
  return [0, 2, 4].map((i) => parseInt(digits.slice(i, i + 2), 16) / 255);
}

function luminance(hex: string): number {
  const [r, g, b] = channels(hex).map((c) =>
    c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4,
  );
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

const TEXT = 4.5;
const CONTROL = 3;

// [foreground property, background property, minimum ratio]
const pairs: [string, string, number][] = [
  ...[
    "--background",
    "--card",
    "--popover",
    "--muted",
    "--sidebar",
    "--hover",
    "--selected",
    "--sticky",
  ].map((bg): [string, string, number] => ["--foreground", bg, TEXT]),
  ...[
    "--background",
    "--card",
    "--popover",
    "--muted",
    "--sidebar",
    "--hover",
    "--selected",
    "--accent",
  ].map((bg): [string, string, number] => ["--muted-foreground", bg, TEXT]),
  ...["--tile-lavender", "--tile-yellow", "--tile-coral", "--tile-green"].flatMap(
    (bg): [string, string, number][] => [
      ["--muted-foreground", bg, TEXT],
      ["--foreground", bg, TEXT],
    ],
  ),
  ["--soft-foreground", "--card", TEXT],
  ["--soft-foreground", "--background", TEXT],
  ["--primary-foreground", "--primary", TEXT],
  ["--sidebar-primary-foreground", "--sidebar-primary", TEXT],
  ["--primary", "--background", TEXT],
  ["--primary", "--card", TEXT],
  ["--accent-foreground", "--accent", TEXT],
  ["--accent-foreground", "--selected", TEXT],
  ["--sidebar-accent-foreground", "--sidebar-accent", TEXT],
  ["--destructive", "--card", TEXT],
  ["--destructive", "--background", TEXT],
  ["--success", "--card", TEXT],
  ["--warning-foreground", "--warning-background", TEXT],
  ["--error-foreground", "--error-background", TEXT],
  ["--token-foreground", "--token-background", TEXT],
  ["--kraft-foreground", "--kraft-paper", TEXT],
  ["--kraft-foreground", "--kraft", TEXT],
  ["--badge-new-foreground", "--badge-new-background", TEXT],
  ["--highlight-foreground", "--highlight", TEXT],
  ["--tooltip-foreground", "--tooltip-background", TEXT],
  ["--chart-axis", "--card", TEXT],
  ...tones.map((tone): [string, string, number] => [
    `--tone-${tone}-foreground`,
    `--tone-${tone}-background`,
    TEXT,
  ]),
  // Outlines of fields and the focus ring against what they sit on.
  ["--input", "--card", CONTROL],
  ["--input", "--background", CONTROL],
  ["--ring", "--card", CONTROL],
  ["--ring", "--background", CONTROL],
  ["--ring", "--sidebar", CONTROL],
];

describe("theme", () => {
  it("gives every colour of the light form a dark value", () => {
    const darkAt = themeCss.indexOf("@media (prefers-color-scheme: dark)");
    const { light } = themes();
    const redefined = declarations(themeCss.slice(darkAt));
    const colours = [...light]
      .filter(([, value]) => /^(#|rgb|linear-gradient)/.test(value))
      .map(([name]) => name);
    expect(colours.length).toBeGreaterThan(50);
    expect(colours.filter((name) => !redefined.has(name))).toEqual([]);
  });

  it.each(["light", "dark"] as const)("keeps AA contrast in the %s form", (form) => {
    const values = themes()[form];
    const failures = pairs
      .map(([fg, bg, min]) => {
        const [a, b] = [values.get(fg), values.get(bg)];
        if (!a || !b) return `${fg} on ${bg}: not defined`;
        const ratio = contrast(a, b);
        return ratio >= min ? null : `${fg} (${a}) on ${bg} (${b}): ${ratio.toFixed(2)} < ${min}`;
      })
      .filter((failure) => failure !== null);
    expect(failures).toEqual([]);
  });

  // The overview keeps its own data colours in the light form; their dark
  // form must stand out from the dark cards as graphics do (3:1).
  it("draws the overview's data in the dark form at control contrast", () => {
    const { dark } = themes();
    const data = [...dark.keys()].filter((name) => name.startsWith("--overview-"));
    expect(data.length).toBeGreaterThan(10);
    const card = dark.get("--card")!;
    const failures = data
      .map((name) => [name, contrast(dark.get(name)!, card)] as const)
      .filter(([, ratio]) => ratio < CONTROL)
      .map(([name, ratio]) => `${name}: ${ratio.toFixed(2)}`);
    expect(failures).toEqual([]);
  });

  it.each([
    ["#000", "#fff", 21],
    ["#767676", "#ffffff", 4.54],
    ["#7b3fc4", "#7b3fc4", 1],
  ])("measures contrast like WCAG: %s on %s is %s:1", (a, b, ratio) => {
    expect(contrast(a, b)).toBeCloseTo(ratio, 2);
  });
});
