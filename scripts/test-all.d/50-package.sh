#!/usr/bin/env bash
# Debian packages: makes pellam and pellam-server from the build in $1 (no
# second compile; binaries are stripped while staged), checks them (lintian,
# appstreamcli, desktop-file-validate, systemd-analyze), installs them with
# apt, starts the installed shell under Xvfb through WebDriver and checks that
# it shows the sign-in screen, then removes and purges them and checks that
# nothing is left behind.
#
# Installing needs root (CI runs as root on a fresh machine). Without root, or
# when either package is already installed here (somebody's own copy, which
# this must not replace), the packages are unpacked into a throw-away root
# instead and the shell starts from there.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=$(realpath "${1:-build}")

if [[ ! -x $BUILD_DIR/desktop/src/pellam || ! -x $BUILD_DIR/server/pellam-server ]]; then
  echo "the build in $BUILD_DIR lacks the shell or the server: skipping the packages"
  exit 0
fi
if [[ ! -f $BUILD_DIR/CPackConfig.cmake ]]; then
  echo "no CPackConfig.cmake in $BUILD_DIR: configure it again (cmake -S . -B $BUILD_DIR)" >&2
  exit 1
fi
[[ -d e2e/node_modules/selenium-webdriver ]] || (cd e2e && npm ci --no-audit --no-fund --loglevel=error)

# The shell's sign-in screen needs an answer to its session check, so the
# packaged server runs on the compiled-in origin (a loopback one in test builds).
origin=$(sed -n 's/^PELLAM_API_BASE_URL:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")
if [[ $origin =~ ^http://(127\.[0-9.]+|localhost)(:([0-9]+))?/?$ ]]; then
  api_port=${BASH_REMATCH[3]:-80}
else
  echo "the build's API origin $origin is not a loopback one: skipping the packages"
  exit 0
fi

work=$(mktemp -d)
installed=()
server_pid=""
. scripts/lib/xvfb.sh

apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@"
}
stop_server() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
}
cleanup() {
  stop_server
  stop_xvfb
  if ((${#installed[@]})); then
    echo "purging ${installed[*]} after a failure"
    dpkg --purge "${installed[@]}" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
step() { echo "--- $*"; }

step "packages from $BUILD_DIR"
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
client_deb=$(ls "$work"/out/pellam_*.deb)
server_deb=$(ls "$work"/out/pellam-server_*.deb)
for deb in "$client_deb" "$server_deb"; do
  echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
done
# Depends holds what the programs link (from dpkg-shlibdeps) and what the
# client runs (the desktop's link registration and opener).
depends_on() {
  dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$2" ||
    fail "$(basename "$1") does not depend on $2"
}
for dep in libgtk-3-0 libwebkit2gtk-4.1-0 xdg-utils desktop-file-utils; do depends_on "$client_deb" "$dep"; done
depends_on "$server_deb" libsqlite3-0
dpkg-deb -x "$client_deb" "$work/client"
dpkg-deb -x "$server_deb" "$work/server"

step "package contents"
# Stripped: no debug sections left in either program.
for exe in "$work/client/usr/bin/pellam" "$work/server/usr/bin/pellam-server"; do
  if readelf -S "$exe" | grep -q '\.debug_'; then fail "$exe still has debug sections"; fi
done
# The menu entry's icon at every size the artwork comes in.
icon=$(sed -n 's/^Icon=//p' "$work/client/usr/share/applications/pellam.desktop")
for size in 32 128 512; do
  png=$work/client/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
  [[ -f $png ]] || fail "no ${size}x$size icon $icon"
  identify -format '%wx%h' "$png" | grep -qx "${size}x$size" || fail "$png is not ${size}x$size"
done
for page in "$work/client/usr/share/man/man1/pellam.1.gz" "$work/server/usr/share/man/man1/pellam-server.1.gz"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
done

step "lintian"
# Errors and warnings fail; every tag kept is justified in the packages' overrides.
lintian --fail-on error,warning --display-info --pedantic "$client_deb" "$server_deb" ||
  fail "lintian"

step "appstreamcli validate, desktop-file-validate"
appstreamcli validate --no-net --pedantic "$work/client/usr/share/metainfo/com.pellam.crm.metainfo.xml"
desktop-file-validate "$work/client/usr/share/applications/pellam.desktop"

verify_unit() {
  # systemd-analyze checks that the programs the unit names exist and run.
  local root=$1
  systemd-analyze verify --root="$root" --man=no "$root/lib/systemd/system/pellam-server.service" ||
    fail "systemd-analyze verify"
}

in_place=false
if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
  in_place=true
  for p in pellam pellam-server; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed\|config-files'; then
      echo "$p is already installed here: checking in a throw-away root instead"
      in_place=false
    fi
  done
fi

# Files under the system's folders, to compare before installing and after purging.
system_files() {
  find /usr /etc /var/lib /opt -xdev \
    \( -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/lib/ucf -o -path /usr/share/lintian \) -prune \
    -o -print 2>/dev/null | sort
}

start_xvfb 150 199
export NO_AT_BRIDGE=1

if $in_place; then
  step "apt install"
  system_files >"$work/before"
  dpkg-query -W -f='${Package}\n' | sort >"$work/packages-before"
  installed=(pellam pellam-server)
  apt_get install --no-install-recommends "$client_deb" "$server_deb"
  root=/

  step "the server package"
  verify_unit /
  systemd-analyze verify /lib/systemd/system/pellam-server.service || fail "systemd-analyze verify (with man page)"
  getent passwd pellam-server >/dev/null || fail "no pellam-server user"
  [[ $(stat -c '%U %a' /var/lib/pellam-server) == "pellam-server 700" ]] ||
    fail "/var/lib/pellam-server: $(stat -c '%U %a' /var/lib/pellam-server)"
  [[ $(stat -c '%a' /etc/default/pellam-server) == 600 ]] || fail "/etc/default/pellam-server is readable by others"
  # The installed server, run as the service runs it: its user, its data.
  server=(setpriv --reuid=pellam-server --regid=pellam-server --clear-groups /usr/bin/pellam-server
    --db /var/lib/pellam-server/pellam.db --data-dir /var/lib/pellam-server/files)
else
  step "throw-away root"
  root=$work/client
  verify_unit "$work/server"
  # The installed files of both packages must not clash.
  clash=$(comm -12 <(cd "$work/client" && find . -type f | sort) <(cd "$work/server" && find . -type f | sort))
  [[ -z $clash ]] || fail "both packages ship $clash"
  mkdir "$work/data"
  server=("$work/server/usr/bin/pellam-server" --db "$work/data/pellam.db" --data-dir "$work/data/files")
fi

step "the installed server on $origin"
port_accepts() { (exec 3<>"/dev/tcp/127.0.0.1/$api_port") 2>/dev/null; }
port_accepts && fail "port $api_port of $origin is already in use"
"${server[@]}" --listen 127.0.0.1 --port "$api_port" &
server_pid=$!
for _ in $(seq 1 300); do
  port_accepts && break
  kill -0 "$server_pid" 2>/dev/null || fail "the installed server exited"
  sleep 0.1
done
port_accepts || fail "the installed server does not listen on $api_port"

step "the installed shell under Xvfb"
PELLAM_INSTALLED_ROOT=$root dbus-run-session -- \
  node --test --test-timeout=120000 packaging/tests/installed-app.test.mjs || fail "the installed shell"
stop_server

if $in_place; then
  step "apt remove"
  apt_get remove pellam pellam-server
  [[ ! -e /usr/bin/pellam && ! -e /usr/bin/pellam-server ]] || fail "programs left after removal"
  [[ $(stat -c '%U' /var/lib/pellam-server/pellam.db) == pellam-server ]] ||
    fail "the server's database is missing after removal, or not its user's"
  getent passwd pellam-server >/dev/null || fail "removal dropped the pellam-server user"

  step "purge"
  # apt knows no package it cannot download; dpkg purges what removal kept.
  dpkg --purge pellam pellam-server
  installed=()
  [[ ! -e /var/lib/pellam-server ]] || fail "purge left /var/lib/pellam-server"
  ! getent passwd pellam-server >/dev/null || fail "purge left the pellam-server user"
  ! getent group pellam-server >/dev/null || fail "purge left the pellam-server group"
  # Anything else that appeared belongs to a dependency apt installed on the way.
  dpkg-query -W -f='${Package}\n' | sort >"$work/packages-after"
  mapfile -t new_packages < <(comm -13 "$work/packages-before" "$work/packages-after")
  system_files >"$work/after"
  left=$(comm -13 "$work/before" "$work/after")
  if ((${#new_packages[@]})); then
    owned=$(dpkg -L "${new_packages[@]}" 2>/dev/null | sort -u)
    left=$(comm -23 <(echo "$left") <(echo "$owned") | sed '/^$/d')
  fi
  [[ -z $left ]] || fail "left behind after purge:"$'\n'"$left"
  gone=$(comm -23 "$work/before" "$work/after")
  [[ -z $gone ]] || fail "gone after purge:"$'\n'"$gone"
fi
echo "packages: ok"
