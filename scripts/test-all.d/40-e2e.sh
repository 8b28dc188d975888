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

# A display number nobody holds: no lock file and no socket.
display=""
for n in $(seq 90 140); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=$n; break; fi
done
[[ -n $display ]] || { echo "no free X display number" >&2; exit 1; }

xvfb_pid=""
cleanup() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb failed to start" >&2; exit 1; }
  sleep 0.1
done
[[ -e /tmp/.X11-unix/X$display ]] || { echo "Xvfb did not come up" >&2; exit 1; }

export DISPLAY=":$display" PELLAM_BUILD_DIR="$BUILD_DIR" NO_AT_BRIDGE=1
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
