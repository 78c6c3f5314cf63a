#!/usr/bin/env bash
# The Debian package end to end: builds it with CPack, installs it on this machine with apt-get,
# checks it with lintian, desktop-file-validate and appstreamcli, starts the installed program
# from its menu entry on a virtual display inside an isolated network namespace (the window and
# the tray icon show, the settings go into the user's own folder), and removes the package
# again. Needs root, and refuses to run where tarvolink is already installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
DESKTOP=/usr/share/applications/tarvolink.desktop
PROGRAM_DIR=/usr/libexec/tarvolink

# --- the program started from its menu entry (run in a namespace of its own) ----------------
if [ "${TVL_DEB_STAGE:-}" = desktop ]; then
  source "$root/tests/e2e/lib.sh"
  e2e_begin "$PROGRAM_DIR/tarvolink"
  e2e_start_tray
  exec_line=$(sed -n 's/^Exec=//p' "$DESKTOP")
  case $exec_line in *%* | *\"* | *\'* | *\\*) fail "the entry's command needs a shell: $exec_line" ;; esac
  read -r -a command <<<"$exec_line"
  unset XDG_CONFIG_HOME
  folder="$HOME/.config/tarvolink"
  # Started from some other folder, as a menu would.
  (cd / && exec dbus-run-session -- "${command[@]}") >"$E2E_DIR/program.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 5 '[ -d "$folder" ]' || fail "the launcher made no folder $folder"
  [ "$(stat -c %a "$folder")" = 700 ] || fail "$folder is open to others: $(stat -c %a "$folder")"
  # The first start shows the notice too; the main window shows beside it.
  W=$(e2e_wait_window "$E2E_CAPTION") || fail "the main window did not show"
  wait_until 10 '[ "$(e2e_tray_icons | wc -l)" -eq 1 ]' || fail "no tray icon"
  pid=$(xdotool getwindowpid "$W")
  [ "$(readlink -f "/proc/$pid/cwd")" = "$folder" ] ||
    fail "the program runs in $(readlink -f "/proc/$pid/cwd"), not in $folder"
  [ "$(readlink -f "/proc/$pid/exe")" = "$PROGRAM_DIR/tarvolink" ] || fail "not the installed program"
  press_close "$W"
  wait_until 5 hidden || fail "\"close\" left the window shown"
  wait_until 5 '[ -f "$folder/defaults.inf" ]' || fail "\"close\" wrote no $folder/defaults.inf"
  note "window, tray icon and settings in $folder: fine"
  kill "$pid"
  exit 0
fi

[ "$(id -u)" -eq 0 ] || { echo "The package test installs a package and needs root." >&2; exit 1; }
if dpkg-query -W -f='${Status}' tarvolink 2>/dev/null | grep -q "install ok installed"; then
  echo "tarvolink is installed on this machine already; the package test leaves it alone." >&2
  exit 1
fi

cd "$root"
jobs=$(nproc)
# Built as a Debian package is: with the distribution's hardening flags (all of them: stack
# protector, _FORTIFY_SOURCE, relro and immediate binding) from dpkg-buildflags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset package \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build/package -j"$jobs"
rm -f build/package/tarvolink_*.deb
(cd build/package && cpack -G DEB >/dev/null)
deb=$(ls "$root"/build/package/tarvolink_*_*.deb)
echo "-- package $deb"
dpkg-deb -f "$deb" Depends

remove() { DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tarvolink >/dev/null 2>&1 || true; }
trap remove EXIT

# lintian: no error and no warning (the tags of lower levels are printed for the record).
lintian --fail-on error,warning --display-level '>=info' "$deb" 2>&1 | grep -v 'running with root privileges'
echo "-- lintian: no errors, no warnings"

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null
desktop-file-validate "$DESKTOP"
appstreamcli validate --no-net /usr/share/metainfo/example.tarvolink.Tarvolink.metainfo.xml
[ "$(readlink -f /usr/bin/tarvolink)" = "$PROGRAM_DIR/tarvolink" ] || { echo "FAIL: bin link" >&2; exit 1; }
[ -f "$PROGRAM_DIR/globe.ani" ] || { echo "FAIL: no globe.ani beside the program" >&2; exit 1; }
for size in 16 22 24 32 48 64 128 256; do
  [ -f "/usr/share/icons/hicolor/${size}x$size/apps/tarvolink.png" ] ||
    { echo "FAIL: no ${size}x$size icon" >&2; exit 1; }
done

# The start at login from the installed program: its entry starts the installed launcher, as the
# menu entry does; no display needed.
login_home=$(mktemp -d /tmp/tvl-deb-login.XXXXXX)
env -u DISPLAY XDG_CONFIG_HOME="$login_home" tarvolink --autostart on
desktop-file-validate "$login_home/autostart/tarvolink.desktop"
grep -qx "Exec=$PROGRAM_DIR/tarvolink-launch" "$login_home/autostart/tarvolink.desktop" ||
  { echo "FAIL: the autostart entry does not start the installed launcher" >&2; exit 1; }
env -u DISPLAY XDG_CONFIG_HOME="$login_home" tarvolink --autostart off
rm -rf "$login_home"
tarvolink --version

# The installed program has no test tools beside it: the release build makes the one the run
# needs (the control positions for its clicks).
cmake --preset release >/dev/null
cmake --build build/release --target tvl_control_centre -j"$jobs" >/dev/null
TVL_DEB_STAGE=desktop TVL_E2E_TOOLS="$root/build/release/bin" bash "$0"

remove
trap - EXIT
{ [ ! -e /usr/bin/tarvolink ] && [ ! -e "$PROGRAM_DIR" ] && [ ! -e "$DESKTOP" ]; } ||
  { echo "FAIL: files left behind after removing the package" >&2; exit 1; }
echo "-- PASS"
