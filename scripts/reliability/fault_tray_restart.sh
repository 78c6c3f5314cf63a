#!/usr/bin/env bash
# Fault: the tray host is killed (SIGKILL) and started again while the window is in the tray.
# Expected: the icon leaves with the old host, and within 10 s of the new host's start it is
# embedded there again and drawn (more than one colour); the program keeps running and the main
# window stays in the tray (not shown) throughout. Done twice in a row.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fault_lib.sh"
fault_begin "$@"
e2e_settings 1 0

e2e_start_tray
e2e_start_program
icon=$(fault_wait_tray_icon 20) || fail "no tray icon at start"
sleep 1
note "icon $icon, $(fault_colours "$icon") colours"
pid=$(e2e_program_pid)
[ -z "$(e2e_main_windows --onlyvisible)" ] || fail "the main window is shown"

for round in 1 2; do
  kill -9 "$TRAYER_PID"
  wait "$TRAYER_PID" 2>/dev/null || true
  wait_until 5 '[ -z "$(fault_tray_icon)" ]' ||
    fail "round $round: the icon is still embedded after the host died"
  still_true_after 2 'kill -0 "$pid" 2>/dev/null' || fail "round $round: the program ended with the tray host"
  e2e_start_tray
  icon=$(fault_wait_tray_icon 10) || fail "round $round: the icon did not come back"
  colours=0
  fault_wait_icon_drawn "$icon" || fail "round $round: the icon came back undrawn"
  note "round $round: icon $icon back, $colours colours"
  [ -z "$(e2e_main_windows --onlyvisible)" ] || fail "the main window is shown"
done
fault_snapshot "$icon" tray_restart_icon
kill -0 "$pid" 2>/dev/null || fail "the program ended"
note "PASS"
