#!/usr/bin/env bash
# The bridge's tests again under AddressSanitizer + UndefinedBehaviorSanitizer
# and under ThreadSanitizer. Only the GUI-free bridge is configured and only
# its targets are built, to keep this cheap.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${PELLAM_JOBS:-2}
targets=(pellam-bridge-cli pellam_bridge_tests pellam_bridge_conformance_tests)
command -v node >/dev/null && targets+=(pellam_bridge_oracle_tests)

status=0
for san in address thread; do
  dir=build-${san/address/asan}
  dir=${dir/thread/tsan}
  echo "--- bridge under $san sanitizer ($dir)"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPELLAM_BRIDGE_ONLY=ON -DPELLAM_SANITIZE="$san" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" || status=1
done
exit $status
