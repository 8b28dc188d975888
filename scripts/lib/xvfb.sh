# Sourced by the scripts that need a display of their own (the journeys, the
# benchmarks). start_xvfb FIRST LAST takes the first display number in that
# range that nobody holds (no lock file, no socket), starts Xvfb on it, waits
# for its socket and exports DISPLAY; it exits the script with a message when
# none is free or Xvfb does not come up. stop_xvfb ends it (safe to call
# twice, or before a start); call it from the script's EXIT trap.
#   . scripts/lib/xvfb.sh
#   trap stop_xvfb EXIT
#   start_xvfb 90 140
xvfb_pid=""

start_xvfb() {
  local first=$1 last=$2 display="" n
  for n in $(seq "$first" "$last"); do
    if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=$n; break; fi
  done
  [[ -n $display ]] || { echo "no free X display number in $first-$last" >&2; exit 1; }
  Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do
    [[ -e /tmp/.X11-unix/X$display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb failed to start" >&2; exit 1; }
    sleep 0.1
  done
  [[ -e /tmp/.X11-unix/X$display ]] || { echo "Xvfb did not come up" >&2; exit 1; }
  export DISPLAY=":$display"
}

stop_xvfb() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
}
