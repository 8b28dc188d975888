#!/usr/bin/env bash
# End-to-end journeys in the real shell: starts its own Xvfb on a free display,
# runs the shell's window tests and the journeys (node --test) under a private
# session bus, and stops
# everything afterwards, also on failure. $1: the build directory.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")

if [[ ! -x $BUILD_DIR/desktop/src/pellam ]]; then
  echo "no shell in $BUILD_DIR (built without PELLAM_BUILD_SHELL): skipping the journeys"
  exit 0
fi
[[ -d e2e/node_modules/selenium-webdriver ]] || (cd e2e && npm ci --no-audit --no-fund --loglevel=error)

. scripts/lib/xvfb.sh
trap stop_xvfb EXIT
start_xvfb 90 140

export PELLAM_BUILD_DIR="$BUILD_DIR" NO_AT_BRIDGE=1
status=0
# Shell tests that need a real window.
window_tests=$BUILD_DIR/desktop/tests/pellam_shell_window_tests
if [[ -x $window_tests ]]; then
  dbus-run-session -- "$window_tests" --gtest_brief=1 || status=1
else
  echo "pellam_shell_window_tests not built: skipping the window tests"
fi
# Each journey file runs on its own; journeys share the API port, so one at a time.
dbus-run-session -- node --test --test-concurrency=1 --test-timeout=180000 e2e/*.test.mjs || status=1
exit $status
