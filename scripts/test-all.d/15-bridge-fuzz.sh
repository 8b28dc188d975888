#!/usr/bin/env bash
# Builds the request fuzzer with clang and runs it for a bounded time from the
# committed seed corpus. New inputs go to build-fuzz/corpus, never into the
# source tree. PELLAM_FUZZ_SECONDS sets the run time (default 60); run it for
# longer by hand when the request rules change.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${PELLAM_FUZZ_SECONDS:-60}
dir=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELLAM_BRIDGE_ONLY=ON -DPELLAM_FUZZ=ON >/dev/null
cmake --build "$dir" -j "${PELLAM_JOBS:-2}" --target pellam_request_fuzzer
mkdir -p "$dir/corpus"
"$dir/desktop/bridge/fuzz/pellam_request_fuzzer" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" desktop/bridge/fuzz/corpus
