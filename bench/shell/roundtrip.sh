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

. scripts/lib/xvfb.sh
trap stop_xvfb EXIT
start_xvfb 150 199
export NO_AT_BRIDGE=1 PELLAM_BUILD_DIR="$BUILD_DIR"
dbus-run-session -- node bench/shell/roundtrip.mjs "$ROUNDS"
