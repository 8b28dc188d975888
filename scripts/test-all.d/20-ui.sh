#!/usr/bin/env bash
# The page project's type check and its Vitest suite.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
npx tsc -p . --noEmit
npx vitest run
