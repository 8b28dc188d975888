#!/usr/bin/env bash
# The shell's cross-thread paths (work posted to the main loop, requests to
# the windows from other threads, dropped files read off the main thread)
# under ThreadSanitizer. They need GLib only: the build configures the
# GUI-free bridge plus these pieces and builds their one test.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${PELLAM_JOBS:-2}
dir=build-shell-tsan
echo "--- shell threads under thread sanitizer ($dir)"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELLAM_BRIDGE_ONLY=ON -DPELLAM_SHELL_THREAD_TESTS=ON -DPELLAM_SANITIZE=thread >/dev/null
cmake --build "$dir" -j "$jobs" --target pellam_shell_thread_tests
# GLib's slice allocator and caches synchronise in ways the sanitizer cannot
# follow: plain malloc, and the calls from inside GLib left out (see the file).
G_SLICE=always-malloc \
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/desktop/tests/tsan-glib.supp" \
  "$dir/desktop/pellam_shell_thread_tests" --gtest_brief=1
