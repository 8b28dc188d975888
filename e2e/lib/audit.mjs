// Accessibility audit of the screen the real window shows: injects axe-core
// into the page through WebDriver, runs it on the whole document, writes the
// findings to e2e/artifacts/a11y/ (one JSON file per screen and colour
// scheme, and a line per audit in summary.txt) and throws with a readable
// list when anything serious or critical is found.
//
//   import { auditPage } from "./lib/audit.mjs";
//   await app.findByRole("heading", "Cases");
//   await auditPage(app, "case list");
//
// The colour scheme the page prefers (light or dark) is read from the page
// and becomes part of the screen's name in the report, so one journey run in
// both themes keeps both results. Call it once the screen has settled (its
// data shown, no loading placeholders): axe checks what is on screen now.
//
// options.exclude: CSS selectors left out of the audit (something this
// screen does not own, with the reason beside the call). options.disableRules:
// axe rule ids not to run. options.failOn: impacts that fail the audit
// (default serious and critical).
import { appendFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { artifactsDir, waitFor } from "./harness.mjs";

export const auditDir = path.join(artifactsDir, "a11y");
const impacts = ["critical", "serious", "moderate", "minor"];
let axeSource;

function axeScript() {
  axeSource ??= readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
  return axeSource;
}

/** Loads axe-core into the current document unless it is there already. */
async function injectAxe(app) {
  const present = await app.run(() => typeof window.axe?.run === "function");
  if (present) return;
  // Runs as a WebDriver script, which the page's content security policy does not govern.
  await app.run(`${axeScript()}\n;return typeof window.axe?.run === "function";`);
  if (!(await app.run(() => typeof window.axe?.run === "function"))) {
    throw new Error("axe-core did not load into the page");
  }
}

function runAxe(app, { exclude = [], disableRules = [] }) {
  return app.runAsync(
    async (excluded, disabled) => {
      // Every rule axe ships, its experimental ones too (the check that a
      // control's name contains its visible text is one of them).
      const rules = Object.fromEntries(window.axe.getRules(["experimental"]).map((r) => [r.ruleId, { enabled: true }]));
      for (const id of disabled) rules[id] = { enabled: false };
      const context = excluded.length ? { include: [document], exclude: excluded.map((s) => [s]) } : document;
      const result = await window.axe.run(context, { resultTypes: ["violations"], rules });
      return {
        url: location.pathname + location.search,
        dark: matchMedia("(prefers-color-scheme: dark)").matches,
        violations: result.violations.map((v) => ({
          id: v.id,
          impact: v.impact,
          help: v.help,
          helpUrl: v.helpUrl,
          nodes: v.nodes.map((n) => ({
            target: n.target.map(String),
            html: n.html.slice(0, 300),
            summary: n.failureSummary,
          })),
        })),
      };
    },
    exclude,
    disableRules,
  );
}

function fileName(screen) {
  return `${screen.replace(/[^\w.-]+/g, "-").replace(/^-|-$/g, "")}.json`;
}

/** One readable line per violation and a few of its nodes. */
export function describeViolations(violations) {
  return violations
    .map((v) => {
      const nodes = v.nodes
        .slice(0, 5)
        .map((n) => `    ${n.target.join(" ")}\n      ${(n.summary ?? "").split("\n").join("\n      ")}`)
        .join("\n");
      const more = v.nodes.length > 5 ? `\n    … and ${v.nodes.length - 5} more` : "";
      return `  [${v.impact}] ${v.id}: ${v.help} (${v.nodes.length} node${v.nodes.length === 1 ? "" : "s"})\n${nodes}${more}`;
    })
    .join("\n");
}

/**
 * Audits the screen the app shows now as `screenName` and returns the
 * violations found; throws when one has an impact in options.failOn.
 */
export async function auditPage(app, screenName, options = {}) {
  const { failOn = ["critical", "serious"] } = options;
  // Colours are measured as painted: a dialog still fading in has none of its own yet.
  await waitFor(
    () =>
      app.run(() =>
        document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getTiming().iterations === Infinity),
      ),
    { timeout: 5000, message: `the animations on ${screenName} to end` },
  ).catch(() => {});
  await injectAxe(app);
  const outcome = await runAxe(app, options);
  if (!outcome.ok) throw new Error(`axe-core failed on ${screenName}: ${outcome.error}`);
  const { url, dark, violations } = outcome.value;
  const screen = `${screenName} (${dark ? "dark" : "light"})`;
  const counts = Object.fromEntries(
    impacts.map((impact) => [impact, violations.filter((v) => v.impact === impact).length]),
  );

  mkdirSync(auditDir, { recursive: true });
  writeFileSync(
    path.join(auditDir, fileName(screen)),
    JSON.stringify({ screen, url, at: new Date().toISOString(), counts, violations }, null, 2) + "\n",
  );
  const listed = violations.map((v) => `${v.id}:${v.impact}:${v.nodes.length}`).join(" ");
  appendFileSync(
    path.join(auditDir, "summary.txt"),
    `${new Date().toISOString()}  ${screen.padEnd(32)} ` +
      impacts.map((i) => `${i} ${counts[i]}`).join(", ") +
      (listed ? `  [${listed}]` : "") +
      "\n",
  );

  const failing = violations.filter((v) => failOn.includes(v.impact));
  if (failing.length) {
    throw new Error(`Accessibility audit of ${screen} at ${url} found:\n${describeViolations(failing)}`);
  }
  return violations;
}
