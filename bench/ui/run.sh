#!/usr/bin/env bash
# Sign-in timings of the page frame in the real window (see frame.mjs), on a
# private Xvfb and session bus. $1: the build directory; $2: rounds (default 5).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")
[[ -d e2e/node_modules/selenium-webdriver ]] || (cd e2e && npm ci --no-audit --no-fund --loglevel=error)

display=""
for n in $(seq 90 140); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=$n; break; fi
done
[[ -n $display ]] || { echo "no free X display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  sleep 0.1
done

mkdir -p bench/results
DISPLAY=":$display" PELLAM_BUILD_DIR="$BUILD_DIR" NO_AT_BRIDGE=1 ROUNDS="${2:-5}" \
  dbus-run-session -- node bench/ui/frame.mjs | tee bench/results/ui-frame.txt
