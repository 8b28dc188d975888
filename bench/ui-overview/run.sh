#!/usr/bin/env bash
# The overview at scale in the real window: server time per dashboard card,
# the five requests through the shell, and the page's first render with all
# five cards, for one office of CASES cases and KEYWORDS tracked keywords.
# Writes the table to stdout and to bench/results/ui-overview.txt.
#   bench/ui-overview/run.sh [BUILD_DIR] [ROUNDS] [CASES] [KEYWORDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
ROUNDS=${2:-5}
SCALE_CASES=${3:-100000}
SCALE_KEYWORDS=${4:-50}
. bench/lib/window.sh

export PELLAM_BUILD_DIR="$BUILD_DIR" NO_AT_BRIDGE=1 ROUNDS WORK_DIR="$work" SCALE_CASES SCALE_KEYWORDS
dbus-run-session -- node bench/ui-overview/render.mjs >"$work/results.jsonl" \
  2> >(grep -v "dbus-daemon\|SpiRegistry" >&2)

mkdir -p bench/results
node - "$work/results.jsonl" "$ROUNDS" <<'JS' | tee bench/results/ui-overview.txt
const fs = require("node:fs");
const [file, rounds] = process.argv.slice(2);
const r = JSON.parse(fs.readFileSync(file, "utf8").trim().split("\n").at(-1));
const { f, ratio, pad } = require(require("node:path").resolve("bench/lib/report.cjs"));
const serverSum = Object.values(r.server).reduce((a, b) => a + b, 0);
console.log(`Overview at ${r.cases} cases and ${r.keywords} tracked keywords, ${rounds} rounds, medians in ms (Xvfb, ${require("node:os").cpus().length} cores)`);
console.log(`${"card request, straight to the server".padEnd(40)}${pad("ms", 10)}${pad("/ all five", 12)}`);
for (const [name, ms] of Object.entries(r.server)) console.log(`${("  " + name).padEnd(40)}${pad(f(ms), 10)}${pad(ratio(ms, serverSum), 12)}`);
console.log(`${"  all five, one after another".padEnd(40)}${pad(f(serverSum), 10)}`);
console.log(`${"measure".padEnd(40)}${pad("ms", 10)}${pad("/ raw", 12)}`);
console.log(`${"five requests at once through the shell".padEnd(40)}${pad(f(r.raw), 10)}${pad("1.00", 12)}`);
console.log(`${"first render, all five cards shown".padEnd(40)}${pad(f(r.first), 10)}${pad(ratio(r.first, r.raw), 12)}`);
console.log("(first render: document start to the first frame with all five cards ready, response cache emptied first;");
console.log(" raw: the same five requests sent together through the shell's api_request, as the page sends them)");
JS
