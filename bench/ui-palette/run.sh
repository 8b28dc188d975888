#!/usr/bin/env bash
# The command palette in the real window at scale: time from the query to the
# entry sought, for a case by its reference and a constituent by surname, cold
# and warm, beside the palette's two search requests alone, in the same run on
# one Xvfb. Writes the table to stdout and to bench/results/ui-palette.txt.
#   bench/ui-palette/run.sh [BUILD_DIR] [ROUNDS] [CASES]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
ROUNDS=${2:-5}
SCALE_CASES=${3:-100000}
. bench/lib/window.sh

export PELLAM_BUILD_DIR="$BUILD_DIR" NO_AT_BRIDGE=1 ROUNDS SCALE_CASES WORK_DIR="$work"
dbus-run-session -- node bench/ui-palette/palette.mjs >"$work/results.jsonl" \
  2> >(grep -v "dbus-daemon\|SpiRegistry" >&2)

mkdir -p bench/results
node - "$work/results.jsonl" "$ROUNDS" <<'JS' | tee bench/results/ui-palette.txt
const fs = require("node:fs");
const [file, rounds] = process.argv.slice(2);
const rows = fs.readFileSync(file, "utf8").trim().split("\n").map((line) => JSON.parse(line));
const { ratio, pad, f: fixed } = require(require("node:path").resolve("bench/lib/report.cjs"));
const f = (v) => fixed(v, 0);
console.log(`Command palette in the real window, ${rounds} rounds, medians in ms (Xvfb, ${require("node:os").cpus().length} cores)`);
console.log("palette: query in the field to the first frame showing the entry sought (includes the 200 ms pause after typing)");
console.log("raw: the constituent search and the office's full case list, sent at once through the shell and parsed");
console.log(`${"search".padEnd(48)}${pad("palette", 9)}${pad("raw", 8)}${pad("ratio", 7)}${pad("net/raw", 9)}`);
for (const r of rows) {
  console.log(
    `${r.description.padEnd(48)}${pad(f(r.palette), 9)}${pad(f(r.raw), 8)}${pad(ratio(r.palette, r.raw), 7)}${pad(ratio(r.palette - r.pause, r.raw), 9)}`,
  );
}
console.log("(net/raw: the palette's time less its 200 ms pause, over the raw requests)");
JS
