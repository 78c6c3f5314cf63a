#!/usr/bin/env bash
# Shared parts of the end-to-end tests of the Windows program under Wine, on top of ../lib.sh:
# the whole Wine session (wineserver, winedevice, which sends the echo requests, explorer and the
# program) runs inside the test's own network namespace, on its own virtual display with openbox.
# The Wine prefix is made once beside the program and reused; the runs take turns on it.
#
# A test script sources this file, calls wine_begin "$@" with the path of tarvolink.exe.
here_windows=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here_windows/../lib.sh"

CAPTION="Tarvolink (including cellphones)"

wine_cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  e2e_cleanup
}

wine_begin() {
  e2e_begin "$@"
  export WINEPREFIX=${TVL_WINEPREFIX:-$(dirname "$PROGRAM")/../wineprefix-e2e}
  mkdir -p "$WINEPREFIX"
  WINEPREFIX=$(cd "$WINEPREFIX" && pwd)
  export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export LC_ALL=C.UTF-8 LANG=en_US.UTF-8
  exec 8>"$WINEPREFIX.lock"
  flock 8
  trap wine_cleanup EXIT
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init >/dev/null 2>&1
    wineserver -w
  fi
  cp -n /usr/share/wine/fonts/*.fon /usr/share/wine/fonts/*.ttf \
    "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  # The program with its globe, as the zip unpacks them.
  cp "$PROGRAM" "$(dirname "$PROGRAM")/globe.ani" "$WORK/"
  WORK_PROGRAM="$WORK/tarvolink.exe"
}

# Starts the program from its folder; PROGRAM_PID is Wine's loader for it.
wine_start_program() {
  (cd "$WORK" && exec wine "$WORK_PROGRAM") >>"$E2E_DIR/program.log" 2>&1 &
  PROGRAM_PID=$!
}

# The program's processes in this test's Wine session (other sessions on the machine are not ours;
# an explorer started with the program's path in its arguments is not the program).
wine_program_pids() {
  local p
  for p in $(pgrep -x 'tarvolink\.exe' || true); do
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
  return 0
}
wine_program_runs() { [ -n "$(wine_program_pids)" ]; }



# Waits until the command $2 succeeds, for at most $1 seconds of wall-clock time however long each
# try takes (looking at the screen under Wine is slow on a loaded machine).
wait_until() {
  local deadline=$(($(date +%s%N) + $1 * 1000000000))
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    eval "$2" && return 0
    sleep 0.1
  done
  eval "$2"
}
