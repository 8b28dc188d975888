#!/usr/bin/env bash
# Page-to-server round trips through the real shell beside curl (see
# roundtrip.mjs). Starts its own Xvfb and session bus; the loopback server
# listens on the port of the build's compiled-in API base URL, which must be
# free. Writes the table to stdout and to bench/results/bridge-roundtrip.txt.
#   bench/shell/roundtrip.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
ROUNDS=${2:-5}
cmake --build "$BUILD_DIR" --target pellam >/dev/null
[[ -d e2e/node_modules/selenium-webdriver ]] || (cd e2e && npm ci --no-audit --no-fund --loglevel=error)

display=""
for n in $(seq 150 199); do
  [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]] && { display=$n; break; }
done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done
export DISPLAY=":$display" NO_AT_BRIDGE=1 PELLAM_BUILD_DIR="$BUILD_DIR"
dbus-run-session -- node bench/shell/roundtrip.mjs "$ROUNDS"
