#!/usr/bin/env bash
# The constituents register in the real window at scale: the first page, a
# search and the last page of an office with 100,000 constituents, each beside
# its raw register request through the shell, in the same run on one Xvfb.
# Writes the table to stdout and to bench/results/ui-constituents.txt.
#   bench/ui-constituents/run.sh [BUILD_DIR] [ROUNDS] [CONSTITUENTS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
ROUNDS=${2:-5}
CONSTITUENTS=${3:-100000}
. bench/lib/window.sh

export PELLAM_BUILD_DIR="$BUILD_DIR" NO_AT_BRIDGE=1 ROUNDS CONSTITUENTS WORK_DIR="$work"
dbus-run-session -- node bench/ui-constituents/render.mjs >"$work/results.jsonl" \
  2> >(grep -v "dbus-daemon\|SpiRegistry" >&2)

mkdir -p bench/results
node - "$work/results.jsonl" "$ROUNDS" <<'JS' | tee bench/results/ui-constituents.txt
const fs = require("node:fs");
const [file, rounds] = process.argv.slice(2);
const rows = fs.readFileSync(file, "utf8").trim().split("\n").map((line) => JSON.parse(line));
const first = rows.find((r) => r.label === "first");
const { f, ratio, pad } = require(require("node:path").resolve("bench/lib/report.cjs"));
console.log(`Constituents register in the real window, ${rounds} rounds, medians in ms (Xvfb, ${require("node:os").cpus().length} cores)`);
console.log("view: document start to the first frame with the rows and the footer of that view, response cache emptied");
console.log("request: the same register request alone, through the shell");
console.log(`${"view".padEnd(32)}${pad("view", 10)}${pad("request", 10)}${pad("view/req", 10)}${pad("/first", 8)}`);
for (const r of rows) {
  console.log(
    `${r.description.padEnd(32)}${pad(f(r.view), 10)}${pad(f(r.request), 10)}${pad(ratio(r.view, r.request), 10)}${pad(ratio(r.view, first.view), 8)}`,
  );
}
console.log("(baselines: the raw request of the same view in the same run, and the first page's view)");
JS
