#!/usr/bin/env bash
# Case board and case list at scale in the real window: first render and
# frame times during a drag across columns, with 2,000 and 10,000 cases of the
# scale office, beside the same screens with a one-case office and beside the
# raw case list request, all in the same run on one Xvfb; the offices take
# turns round by round, each round in a fresh window. Writes the table to
# stdout and to bench/results/ui-cases.txt.
#   bench/ui-cases/run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
ROUNDS=${2:-5}
. bench/lib/window.sh

offices=()
for n in 1 2000 10000; do
  "$BUILD_DIR/server/pellam-server" --db "$work/cases-$n.db" --data-dir none \
    --seed "scale:cases=$n" --seed-only >/dev/null 2>&1
  offices+=("$n=$work/cases-$n.db")
done

export PELLAM_BUILD_DIR="$BUILD_DIR" NO_AT_BRIDGE=1 ROUNDS
dbus-run-session -- node bench/ui-cases/render.mjs "${offices[@]}" >"$work/results.jsonl" \
  2> >(grep -v "dbus-daemon\|SpiRegistry" >&2)

mkdir -p bench/results
node - "$work/results.jsonl" "$ROUNDS" <<'JS' | tee bench/results/ui-cases.txt
const fs = require("node:fs");
const [file, rounds] = process.argv.slice(2);
const rows = fs.readFileSync(file, "utf8").trim().split("\n").map((line) => JSON.parse(line));
const empty = rows.find((r) => r.label === "1");
const { f, ratio, pad } = require(require("node:path").resolve("bench/lib/report.cjs"));
console.log(`Case board and list in the real window, ${rounds} rounds, medians (Xvfb, ${require("node:os").cpus().length} cores)`);
console.log("First render, ms from document start to the first frame with cards or rows");
console.log(`${"cases".padEnd(8)}${pad("board", 9)}${pad("list", 9)}${pad("request", 9)}${pad("board/empty", 13)}${pad("list/empty", 12)}${pad("board/request", 15)}`);
for (const r of rows) {
  console.log(
    `${r.label.padEnd(8)}${pad(f(r.board), 9)}${pad(f(r.list), 9)}${pad(f(r.request), 9)}` +
      `${pad(ratio(r.board, empty.board), 13)}${pad(ratio(r.list, empty.list), 12)}${pad(ratio(r.board, r.request), 15)}`,
  );
}
console.log("Frame intervals, ms, pointer across three columns (drag: card pressed; hover: same path, no button)");
console.log(`${"cases".padEnd(8)}${pad("drag p50", 10)}${pad("drag p95", 10)}${pad("drag max", 10)}${pad("hover p50", 11)}${pad("hover p95", 11)}${pad("p95 ratio", 11)}${pad("frames", 8)}`);
for (const r of rows.filter((row) => row.frames > 0)) {
  console.log(
    `${r.label.padEnd(8)}${pad(f(r.dragP50), 10)}${pad(f(r.dragP95), 10)}${pad(f(r.dragMax), 10)}` +
      `${pad(f(r.hoverP50), 11)}${pad(f(r.hoverP95), 11)}${pad(ratio(r.dragP95, r.hoverP95), 11)}${pad(r.frames, 8)}`,
  );
}
console.log("(baselines: the same screens for the scale office with a single case; the raw case list request through the shell)");
JS
