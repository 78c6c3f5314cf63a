#!/usr/bin/env bash
# Runs one Windows program under Wine:  wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# (the build's CMAKE_CROSSCOMPILING_EMULATOR). The whole Wine session - wineserver, winedevice,
# which sends the echo requests, and the program - runs inside a network namespace of its own
# (tests/e2e/lib.sh: lo, answering every address, and a tun device that drops what it gets, no
# other link), on a virtual display of its own. PREFIX is the Wine prefix, made once and then
# reused; runs that share it take turns. The session's wineserver is ended before the script
# returns the program's exit code.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 WINEPREFIX PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi

# shellcheck source=tests/e2e/windows/wine_lib.sh
source "$(dirname "$0")/../tests/e2e/windows/wine_lib.sh"
e2e_isolate "$@"

prefix=$1
shift
E2E_DIR=$(mktemp -d /tmp/tvl-wine-run.XXXXXX)
wine_take_prefix "$prefix"
# Room for the main window at 192 dots per inch (968 x 846 pixels inside its frame), which Wine
# would cut to the screen.
E2E_SCREEN=2048x1536x24 e2e_xvfb

status=0
# The lock stays with this script: what Wine starts must not hold it after the script ends.
wine "$@" 8>&- || status=$?
exit "$status"
