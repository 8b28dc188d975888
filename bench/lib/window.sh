# Sourced by the benchmarks that measure in the real window, from the
# repository's root with BUILD_DIR set: builds the shell and the server, makes
# sure the journeys' modules are installed, makes a work folder ($work) and
# starts Xvfb; the folder and Xvfb go when the script exits.
cmake --build "$BUILD_DIR" --target pellam pellam-server >/dev/null
[[ -d e2e/node_modules/selenium-webdriver ]] || (cd e2e && npm ci --no-audit --no-fund --loglevel=error)

work=$(mktemp -d)
. scripts/lib/xvfb.sh
trap 'stop_xvfb; rm -rf "$work"' EXIT
start_xvfb 150 199
