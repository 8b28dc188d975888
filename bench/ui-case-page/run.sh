#!/usr/bin/env bash
# The case page in the real window: first render and the refresh after a
# status change, for a case with 1,000 timeline entries and 200 documents
# beside a case with none, in the same run on one Xvfb. Writes the table to
# stdout and to bench/results/ui-case-page.txt.
#   bench/ui-case-page/run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
ROUNDS=${2:-5}
. bench/lib/window.sh

export PELLAM_BUILD_DIR="$BUILD_DIR" NO_AT_BRIDGE=1 ROUNDS WORK_DIR="$work"
dbus-run-session -- node bench/ui-case-page/render.mjs >"$work/results.jsonl" \
  2> >(grep -v "dbus-daemon\|SpiRegistry" >&2)

mkdir -p bench/results
node - "$work/results.jsonl" "$ROUNDS" <<'JS' | tee bench/results/ui-case-page.txt
const fs = require("node:fs");
const [file, rounds] = process.argv.slice(2);
const rows = fs.readFileSync(file, "utf8").trim().split("\n").map((line) => JSON.parse(line));
const empty = rows.find((r) => r.label === "empty");
const { f, ratio, pad } = require(require("node:path").resolve("bench/lib/report.cjs"));
console.log(`Case page in the real window, ${rounds} rounds, medians in ms (Xvfb, ${require("node:os").cpus().length} cores)`);
console.log("first render: document start to the first frame with the case and its timeline");
console.log("refresh: status chosen in the menu to the first frame showing the reloaded case");
console.log(`${"case".padEnd(34)}${pad("first render", 14)}${pad("/empty", 8)}${pad("refresh", 10)}${pad("/empty", 8)}${pad("request", 10)}`);
for (const r of rows) {
  console.log(
    `${r.description.padEnd(34)}${pad(f(r.first), 14)}${pad(ratio(r.first, empty.first), 8)}` +
      `${pad(f(r.refresh), 10)}${pad(ratio(r.refresh, empty.refresh), 8)}${pad(f(r.request), 10)}`,
  );
}
console.log("(baseline: the same page for a case with no entries and no files; request: the case detail request alone, through the shell)");
JS
