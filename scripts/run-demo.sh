#!/usr/bin/env bash
# Opens Pellam from an existing build (builds nothing). When the build has the
# local API server and its API base URL is a loopback http:// origin, starts
# the server first on that port with the demo data in .data/ (created on the
# first run and kept), and stops it when the app exits.
#   scripts/run-demo.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
app=$BUILD_DIR/desktop/src/pellam
server=$BUILD_DIR/server/pellam-server
[[ -x $app ]] || { echo "no pellam in $BUILD_DIR: build it first (make build)" >&2; exit 1; }

base=$(sed -n 's/^PELLAM_API_BASE_URL:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")
server_pid=""
stop_server() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT

if [[ -x $server && $base =~ ^http://(127\.[0-9.]+|localhost|\[::1\])(:([0-9]+))?/?$ ]]; then
  port=${BASH_REMATCH[3]:-80}
  host=${BASH_REMATCH[1]}
  [[ $host == localhost || $host == "[::1]" ]] && host=127.0.0.1
  if (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; then
    echo "Something already listens on $host:$port; using it as the API server."
  else
    mkdir -p .data
    "$server" --listen "$host" --port "$port" --db .data/pellam.db --seed demo &
    server_pid=$!
    for _ in $(seq 1 300); do
      (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null && break
      kill -0 "$server_pid" 2>/dev/null || { echo "pellam-server did not start" >&2; exit 1; }
      sleep 0.1
    done
    echo "Demo server on $base (data in .data/)."
  fi
else
  echo "No local API server for $base in this build; opening the app on it."
fi

"$app"
