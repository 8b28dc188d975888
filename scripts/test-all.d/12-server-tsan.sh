#!/usr/bin/env bash
# The local API server's tests again under ThreadSanitizer: the worker pool,
# the connection pool and the statement caches are shared between request
# threads, and one test drives concurrent clients through them. Only the
# server and its tests are built (no shell), to keep this cheap.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${PELLAM_JOBS:-2}
dir=build-server-tsan
echo "--- server under thread sanitizer ($dir)"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELLAM_BUILD_SHELL=OFF -DPELLAM_SANITIZE=thread >/dev/null
cmake --build "$dir" -j "$jobs" --target pellam-server-tests
# Only the server's tests: the build dir's other directories hold targets
# this script does not build.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/server/tests/tsan-httplib.supp" \
  ctest --test-dir "$dir/server" --output-on-failure -j "$jobs"
