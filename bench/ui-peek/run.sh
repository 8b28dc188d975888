#!/usr/bin/env bash
# Opening the board's case peek in the real window, for a case with 1,000
# timeline entries beside a case with none, in the same run on one Xvfb.
# Writes the table to stdout and to bench/results/ui-peek.txt.
#   bench/ui-peek/run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
ROUNDS=${2:-5}
. bench/lib/window.sh

export PELLAM_BUILD_DIR="$BUILD_DIR" NO_AT_BRIDGE=1 ROUNDS WORK_DIR="$work"
dbus-run-session -- node bench/ui-peek/render.mjs >"$work/results.jsonl" \
  2> >(grep -v "dbus-daemon\|SpiRegistry" >&2)

mkdir -p bench/results
node - "$work/results.jsonl" "$ROUNDS" <<'JS' | tee bench/results/ui-peek.txt
const fs = require("node:fs");
const [file, rounds] = process.argv.slice(2);
const rows = fs.readFileSync(file, "utf8").trim().split("\n").map((line) => JSON.parse(line));
const empty = rows.find((r) => r.label === "empty");
const { f, ratio, pad } = require(require("node:path").resolve("bench/lib/report.cjs"));
console.log(`Case peek on the board in the real window, ${rounds} rounds, medians in ms (Xvfb, ${require("node:os").cpus().length} cores)`);
console.log("open: click on the card to the first frame of the peek with the case's reference and Latest");
console.log(`${"case".padEnd(20)}${pad("open", 10)}${pad("/empty", 8)}`);
for (const r of rows) console.log(`${r.description.padEnd(20)}${pad(f(r.open), 10)}${pad(ratio(r.open, empty.open), 8)}`);
console.log("(baseline: the same peek for a case with no entries)");
JS
