#!/usr/bin/env bash
# Shell benchmark: start-up (exec to first page loaded, to the sign-in form
# interactive, and with a session already made to the workspace showing its
# sidebar counts), resident memory (shell plus its WebKit processes, half a
# second after the first screen is ready) and
# smoothness (frames of a two-second animation; the shell renders without
# hardware acceleration, the baseline with WebKit's default) of the real
# shell beside a minimal WebKitGTK window showing the same bundle, alternating
# runs in the same session on one Xvfb, against the local API server with the
# demo data on the build's API port (which must be free); plus binary sizes.
# Writes the table to stdout and to bench/results/shell.txt.
#   bench/shell/run.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
ROUNDS=${2:-7}
probe=$BUILD_DIR/bench/shell/pellam-startup-probe
baseline=$BUILD_DIR/bench/shell/pellam-baseline-window
server=$BUILD_DIR/server/pellam-server
cmake --build "$BUILD_DIR" --target pellam pellam-server pellam-startup-probe pellam-baseline-window >/dev/null

base=$(sed -n 's/^PELLAM_API_BASE_URL:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")
[[ $base =~ ^http://127\.0\.0\.1:([0-9]+)/?$ ]] || { echo "needs a build on http://127.0.0.1:PORT, not $base" >&2; exit 1; }
port=${BASH_REMATCH[1]}
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "port $port is in use: the benchmark serves the demo data there itself" >&2
  exit 1
fi

# Every start registers the link handler with the desktop: keep that in
# throw-away directories, never in the user's own.
xdg=$(mktemp -d)
server_pid=""
. scripts/lib/xvfb.sh
stop_all() {
  stop_xvfb
  if [[ -n $server_pid ]]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$xdg"
}
trap stop_all EXIT
"$server" --listen 127.0.0.1 --port "$port" --db "$xdg/pellam.db" --seed demo >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 1 300); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { echo "pellam-server did not start" >&2; exit 1; }
  sleep 0.1
done
start_xvfb 150 199
export NO_AT_BRIDGE=1
export XDG_DATA_HOME=$xdg/data XDG_CONFIG_HOME=$xdg/config XDG_CACHE_HOME=$xdg/cache

# One run of a program; prints "load_ms kb frames p95_ms ready_ms nav_ms dcl_ms
# dom_load_ms", times in ms from the exec (a signed-in probe's own sign-in
# taken off), 0 where the program reports nothing.
measure() {
  local start out
  start=$(date +%s%N)
  out=$(timeout 60 dbus-run-session -- "$@" 2>/dev/null | grep -E '^(signin_ns|loaded_ns|nav_ms|frames)=' | tr '\n' ' ')
  awk -v start="$start" -v out="$out" 'BEGIN {
    n = split(out, f, /[ =]/)
    for (i = 1; i < n; i += 2) v[f[i]] = f[i + 1]
    if (!("loaded_ns" in v)) { print "failed"; exit }
    s = start / 1e6 + v["signin_ns"] / 1e6
    printf "%.0f %d %d %s", v["loaded_ns"] / 1e6 - s, v["rss_kb"], v["frames"], v["p95_ms"]
    split("ready_ms nav_ms dcl_ms load_ms", keys, " ")
    for (k = 1; k <= 4; k++) printf " %.0f", (keys[k] in v) ? v[keys[k]] - s : 0
    printf "\n"
  }'
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Runs that reported nothing (a timeout) are left out; "n/a" when none reported.
col() { awk -v who="$1" -v c="$2" '$1==who && $2 ~ /^-?[0-9]/{print $c}' "$results" | median | grep . || echo n/a; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{if (a+0 > 0 && b+0 > 0) printf "%.2f", a/b; else printf "n/a"}'; }

mb() { awk -v k="$1" 'BEGIN{if (k+0 > 0) printf "%d", k / 1024; else printf "n/a"}'; }

results=${TMPDIR:-/tmp}/pellam-bench-shell.$$
: >"$results"
measure "$baseline" >/dev/null  # warm the page cache for both
for _ in $(seq 1 "$ROUNDS"); do
  echo "shell $(measure "$probe")" >>"$results"
  echo "signed $(measure "$probe" signed-in)" >>"$results"
  echo "base $(measure "$baseline")" >>"$results"
  echo "sbase $(measure "$baseline" --sandbox)" >>"$results"
done

# columns: 2 load, 3 kB, 4 frames, 5 p95, 6 ready, 7 navigation start, 8 DOMContentLoaded, 9 load event
s_ms=$(col shell 2); b_ms=$(col base 2); sb_ms=$(col sbase 2)
s_ready=$(col shell 6); g_ready=$(col signed 6)
s_kb=$(col shell 3); g_kb=$(col signed 3); b_kb=$(col base 3)
s_fr=$(col shell 4); b_fr=$(col base 4)
s_p95=$(col shell 5); b_p95=$(col base 5)
phases=$(for c in 7 8 9 6; do col shell $c; done | tr '\n' ' ')
g_phases=$(for c in 7 8 9 6; do col signed $c; done | tr '\n' ' ')
rm -f "$results"
s_size=$(stat -c %s "$BUILD_DIR/desktop/src/pellam")
b_size=$(stat -c %s "$baseline")
stripped=$(mktemp); strip -o "$stripped" "$BUILD_DIR/desktop/src/pellam"; s_strip=$(stat -c %s "$stripped"); rm -f "$stripped"

mkdir -p bench/results
{
  echo "Shell benchmark, $ROUNDS alternating rounds, medians (Xvfb, $(nproc) cores)"
  printf '%-34s %12s %12s %8s\n' "measure" "pellam" "baseline" "ratio"
  printf '%-34s %12s %12s %8s\n' "start-up to page loaded (ms)" "$s_ms" "$b_ms" "$(ratio "$s_ms" "$b_ms")"
  printf '%-34s %12s %12s %8s\n' "start to sign-in form ready (ms)" "$s_ready" "$b_ms" "$(ratio "$s_ready" "$b_ms")"
  printf '%-34s %12s %12s %8s\n' "signed-in start to counts (ms)" "$g_ready" "$b_ms" "$(ratio "$g_ready" "$b_ms")"
  printf '%-34s %12s %12s %8s\n' "  sign-in, beside a sandboxed one" "$s_ready" "$sb_ms" "$(ratio "$s_ready" "$sb_ms")"
  printf '%-34s %12s %12s %8s\n' "  page loaded, the same" "$s_ms" "$sb_ms" "$(ratio "$s_ms" "$sb_ms")"
  printf '%-34s %12s %12s %8s\n' "resident memory, all processes (MB)" "$(mb "$s_kb")" "$(mb "$b_kb")" "$(ratio "$s_kb" "$b_kb")"
  printf '%-34s %12s %12s %8s\n' "  the same, signed in (MB)" "$(mb "$g_kb")" "$(mb "$b_kb")" "$(ratio "$g_kb" "$b_kb")"
  printf '%-34s %12s %12s %8s\n' "frames drawn in 2 s of animation" "$s_fr" "$b_fr" "$(ratio "$s_fr" "$b_fr")"
  printf '%-34s %12s %12s %8s\n' "95th pct frame interval (ms)" "$s_p95" "$b_p95" "$(ratio "$s_p95" "$b_p95")"
  printf '%-34s %12s %12s\n' "binary size (bytes)" "$s_size" "$b_size"
  printf '%-34s %12s\n' "pellam stripped (bytes)" "$s_strip"
  echo "(baseline: minimal WebKitGTK window with the same embedded bundle, start to its load; it links the same bundle table;"
  echo " the sandboxed one runs its web process in WebKit's sandbox, as pellam does)"
  echo "pellam, ms from exec (medians): navigation start, DOMContentLoaded, load event, first screen ready"
  printf '  %-30s %s\n' "sign-in form" "$phases" "signed in, to counts" "$g_phases"
  echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
} | tee bench/results/shell.txt
