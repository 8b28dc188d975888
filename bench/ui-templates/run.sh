#!/usr/bin/env bash
# Typing into the template editor's body (a 5,000-character template with
# merge tokens, highlighted as it is typed) beside typing into a plain text
# area of the same text, in the real window on one Xvfb: per-keystroke frame
# times, p50 and p95, and their ratios. Writes the table to stdout and to
# bench/results/ui-templates.txt.
#   bench/ui-templates/run.sh [BUILD_DIR] [ROUNDS] [KEYS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
ROUNDS=${2:-5}
KEYS=${3:-40}
. bench/lib/window.sh

export PELLAM_BUILD_DIR="$BUILD_DIR" NO_AT_BRIDGE=1 ROUNDS KEYS WORK_DIR="$work"
dbus-run-session -- node bench/ui-templates/type.mjs >"$work/results.jsonl" \
  2> >(grep -v "dbus-daemon\|SpiRegistry" >&2)

mkdir -p bench/results
node - "$work/results.jsonl" "$ROUNDS" "$KEYS" <<'JS' | tee bench/results/ui-templates.txt
const fs = require("node:fs");
const [file, rounds, keys] = process.argv.slice(2);
const rows = Object.fromEntries(
  fs.readFileSync(file, "utf8").trim().split("\n").map((line) => JSON.parse(line)).map((r) => [r.field, r]),
);
const { f, ratio, pad } = require(require("node:path").resolve("bench/lib/report.cjs"));
console.log(`Typing into a 5,000-character template, ${rounds} rounds of ${keys} keys, ms per keystroke (Xvfb, ${require("node:os").cpus().length} cores)`);
console.log("keystroke: keydown to the end of the frame that follows it");
console.log(`${"field".padEnd(36)}${pad("keys", 6)}${pad("p50", 8)}${pad("p95", 8)}${pad("max", 8)}`);
const names = { token: "template body (highlighted tokens)", plain: "plain text area, same text" };
for (const field of ["token", "plain"]) {
  const r = rows[field];
  console.log(`${names[field].padEnd(36)}${pad(r.keys, 6)}${pad(f(r.p50), 8)}${pad(f(r.p95), 8)}${pad(f(r.max), 8)}`);
}
console.log(`ratio template body / plain: p50 ${ratio(rows.token.p50, rows.plain.p50)}, p95 ${ratio(rows.token.p95, rows.plain.p95)}`);
JS
