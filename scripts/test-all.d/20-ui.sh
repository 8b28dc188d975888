#!/usr/bin/env bash
# The page project's type check, its lint rules and its Vitest suite.
set -euo pipefail
cd "$(dirname "$0")/../../ui"
npx tsc -p . --noEmit
npm run --silent lint
npx vitest run
