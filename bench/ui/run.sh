#!/usr/bin/env bash
# Sign-in timings of the page frame in the real window (see frame.mjs), on a
# private Xvfb and session bus. $1: the build directory; $2: rounds (default 5).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
[[ -d e2e/node_modules/selenium-webdriver ]] || (cd e2e && npm ci --no-audit --no-fund --loglevel=error)

. scripts/lib/xvfb.sh
trap stop_xvfb EXIT
start_xvfb 90 140

mkdir -p bench/results
PELLAM_BUILD_DIR="$BUILD_DIR" NO_AT_BRIDGE=1 ROUNDS="${2:-5}" \
  dbus-run-session -- node bench/ui/frame.mjs | tee bench/results/ui-frame.txt
