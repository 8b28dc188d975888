#!/usr/bin/env bash
# Shell benchmark: start-up (exec to first page loaded), resident memory
# (shell plus its WebKit processes, half a second after the load) and
# smoothness (frames of a two-second animation; the shell renders without
# hardware acceleration, the baseline with WebKit's default) of the real
# shell beside a minimal WebKitGTK window showing the same bundle, alternating
# runs in the same session on one Xvfb; plus binary sizes. Writes the table to
# stdout and to bench/results/shell.txt.
#   bench/shell/run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
ROUNDS=${2:-7}
probe=$BUILD_DIR/bench/shell/pellam-startup-probe
baseline=$BUILD_DIR/bench/shell/pellam-baseline-window
cmake --build "$BUILD_DIR" --target pellam pellam-startup-probe pellam-baseline-window >/dev/null

# Every start registers the link handler with the desktop: keep that in
# throw-away directories, never in the user's own.
xdg=$(mktemp -d)
. scripts/lib/xvfb.sh
trap 'stop_xvfb; rm -rf "$xdg"' EXIT
start_xvfb 150 199
export NO_AT_BRIDGE=1
export XDG_DATA_HOME=$xdg/data XDG_CONFIG_HOME=$xdg/config XDG_CACHE_HOME=$xdg/cache

measure() {  # prints "ms kb frames p95_ms"
  local start out
  start=$(date +%s%N)
  out=$(timeout 60 dbus-run-session -- "$1" 2>/dev/null | grep -E '^(loaded_ns|frames)=' | tr '\n' ' ')
  local loaded=${out#loaded_ns=}; loaded=${loaded%% *}
  local kb=${out#*rss_kb=}; kb=${kb%% *}
  local frames=${out#*frames=}; frames=${frames%% *}
  local p95=${out#*p95_ms=}; p95=${p95%% *}
  echo "$(( (loaded - start) / 1000000 )) $kb $frames $p95"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

: >"${TMPDIR:-/tmp}/pellam-bench-shell.$$"
results=${TMPDIR:-/tmp}/pellam-bench-shell.$$
measure "$baseline" >/dev/null  # warm the page cache for both
for _ in $(seq 1 "$ROUNDS"); do
  echo "shell $(measure "$probe")" >>"$results"
  echo "base $(measure "$baseline")" >>"$results"
done

s_ms=$(awk '$1=="shell"{print $2}' "$results" | median)
b_ms=$(awk '$1=="base"{print $2}' "$results" | median)
s_kb=$(awk '$1=="shell"{print $3}' "$results" | median)
b_kb=$(awk '$1=="base"{print $3}' "$results" | median)
s_fr=$(awk '$1=="shell"{print $4}' "$results" | median)
b_fr=$(awk '$1=="base"{print $4}' "$results" | median)
s_p95=$(awk '$1=="shell"{print $5}' "$results" | median)
b_p95=$(awk '$1=="base"{print $5}' "$results" | median)
rm -f "$results"
s_size=$(stat -c %s "$BUILD_DIR/desktop/src/pellam")
b_size=$(stat -c %s "$baseline")
stripped=$(mktemp); strip -o "$stripped" "$BUILD_DIR/desktop/src/pellam"; s_strip=$(stat -c %s "$stripped"); rm -f "$stripped"

mkdir -p bench/results
{
  echo "Shell benchmark, $ROUNDS alternating rounds, medians (Xvfb, $(nproc) cores)"
  printf '%-34s %12s %12s %8s\n' "measure" "pellam" "baseline" "ratio"
  printf '%-34s %12s %12s %8s\n' "start-up to page loaded (ms)" "$s_ms" "$b_ms" "$(awk -v a="$s_ms" -v b="$b_ms" 'BEGIN{printf "%.2f", a/b}')"
  printf '%-34s %12s %12s %8s\n' "resident memory, all processes (MB)" "$((s_kb / 1024))" "$((b_kb / 1024))" "$(awk -v a="$s_kb" -v b="$b_kb" 'BEGIN{printf "%.2f", a/b}')"
  printf '%-34s %12s %12s %8s\n' "frames drawn in 2 s of animation" "$s_fr" "$b_fr" "$(awk -v a="$s_fr" -v b="$b_fr" 'BEGIN{printf "%.2f", a/b}')"
  printf '%-34s %12s %12s %8s\n' "95th pct frame interval (ms)" "$s_p95" "$b_p95" "$(awk -v a="$s_p95" -v b="$b_p95" 'BEGIN{printf "%.2f", a/b}')"
  printf '%-34s %12s %12s\n' "binary size (bytes)" "$s_size" "$b_size"
  printf '%-34s %12s\n' "pellam stripped (bytes)" "$s_strip"
  echo "(baseline: minimal WebKitGTK window with the same embedded bundle; it links the same bundle table)"
} | tee bench/results/shell.txt
