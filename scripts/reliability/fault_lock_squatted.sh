#!/usr/bin/env bash
# Fault: another user (nobody) took the name of this user's lock folder in /tmp before the first
# start, and the three starts differ in their environment ($XDG_RUNTIME_DIR unset, set to a folder
# of their own, $HOME and $TMPDIR elsewhere).
# Expected: 5 s later exactly one copy runs, with one main window; the two others ended by
# themselves with status 0.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fault_lib.sh"
fault_begin "$@"
e2e_settings 0 0
# The harness gives this case private, empty lock places; the squatter takes the one in /tmp.
chown 65534:65534 "/tmp/tarvolink-$(id -u)"
mkdir -m 700 "$E2E_DIR/runtime2" "$E2E_DIR/home2"
e2e_start_tray

(cd "$WORK" && exec dbus-run-session -- bash -c '
    ( env -u XDG_RUNTIME_DIR "$0"; echo $? >"$1/status.1" ) &
    sleep 1
    ( XDG_RUNTIME_DIR="$1/runtime2" "$0"; echo $? >"$1/status.2" ) &
    ( HOME="$1/home2" TMPDIR="$1/home2" "$0"; echo $? >"$1/status.3" ) &
    wait' "$PROGRAM" "$E2E_DIR") >"$E2E_DIR/program.log" 2>&1 &
E2E_PIDS+=($!)
# Two copies end at once; the one that runs shows its window.
wait_until 15 '[ "$(cat "$E2E_DIR"/status.* 2>/dev/null | wc -l)" -ge 2 ] &&
  [ -n "$(e2e_main_windows --onlyvisible)" ]' || true
running=$(pgrep -f "^$PROGRAM\$" | wc -l)
ended=$(cat "$E2E_DIR"/status.* 2>/dev/null | wc -l)
zero=$(cat "$E2E_DIR"/status.* 2>/dev/null | grep -cx 0 || true)
windows=$(e2e_main_windows --onlyvisible | wc -l)
note "$running running, $ended ended ($zero with status 0), $windows main windows"
[ "$running" -eq 1 ] || fail "$running copies run"
{ [ "$ended" -eq 2 ] && [ "$zero" -eq 2 ]; } || fail "$ended ended, $zero with status 0"
[ "$windows" -eq 1 ] || fail "$windows main windows"
note "PASS"
