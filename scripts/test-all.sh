#!/usr/bin/env bash
# Runs every test suite of the project against the build in $1 (default: build).
# Each suite runs even when an earlier one failed; the exit status is non-zero
# if any failed.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
failed=()

run_suite() {
  local name=$1; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: ok"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

run_suite "unit and server tests (ctest)" ctest --test-dir "$BUILD_DIR" --output-on-failure -j 2
for s in scripts/test-all.d/*.sh; do
  [[ -x $s ]] && run_suite "$(basename "$s" .sh)" "$s" "$BUILD_DIR"
done

if ((${#failed[@]})); then
  echo "Failed suites: ${failed[*]}"
  exit 1
fi
echo "All suites passed."
