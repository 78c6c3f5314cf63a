#!/usr/bin/env bash
# Runs one Windows program under Wine:  wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# (the build's CMAKE_CROSSCOMPILING_EMULATOR). The whole Wine session - wineserver, winedevice,
# which sends the echo requests, and the program - runs inside a network namespace of its own
# whose only link is its loopback, on a virtual display of its own. PREFIX is the Wine prefix,
# made once and then reused; runs that share it take turns. The session's wineserver is ended
# before the script returns the program's exit code.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 WINEPREFIX PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi

if [ -z "${TVL_WINE_NAMESPACE:-}" ]; then
  exec unshare --net -- env TVL_WINE_NAMESPACE=1 "$0" "$@"
fi

prefix=$1
shift
mkdir -p "$(dirname "$prefix")"
prefix=$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")

ip link set lo up

# shellcheck source=scripts/wine_prefix.sh
source "$(dirname "$0")/wine_prefix.sh"
wine_environment "$prefix"

exec 9>"$prefix.lock"
flock 9

work=$(mktemp -d)
xvfb=
# shellcheck disable=SC2317 # run by the trap below
cleanup() {
  wineserver -k 2>/dev/null 9>&- || true
  wineserver -w 2>/dev/null 9>&- || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own, at the first free number.
mkfifo "$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 9>&- 2>/dev/null &
xvfb=$!
read -r number <"$work/display"
export DISPLAY=":$number"

wine_prepare_prefix

status=0
# The lock stays with this script: what Wine starts must not hold it after the script ends.
wine "$@" 9>&- || status=$?
exit "$status"
