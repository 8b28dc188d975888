#!/usr/bin/env bash
# Builds the server's input fuzzer with clang (JSON bodies, search texts, and
# whole requests with multipart uploads through the HTTP library) and runs it
# for a bounded time from the committed seed corpus. New inputs go to
# build-server-fuzz/corpus, never into the source tree. PELLAM_FUZZ_SECONDS
# sets the run time (default 30); run it for longer by hand when the reading
# of request input changes.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${PELLAM_FUZZ_SECONDS:-30}
dir=build-server-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELLAM_BUILD_SHELL=OFF -DPELLAM_FUZZ=ON >/dev/null
cmake --build "$dir" -j "${PELLAM_JOBS:-2}" --target pellam_server_input_fuzzer
mkdir -p "$dir/corpus"
"$dir/server/fuzz/pellam_server_input_fuzzer" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" server/fuzz/corpus
