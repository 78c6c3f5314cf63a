#!/usr/bin/env bash
# Fault: the session ends the program: (1) SIGTERM, (2) the desktop closes the main window (the
# window manager's close, Alt+F4, which asks the window to close), both with "Enable fast
# connection ." on and the tray icon shown.
# Expected: the Unload path runs: the ticker stops (no further echo requests), the tray icon is
# removed, and the process ends by itself with exit status 0 within 3 s. In (2) the first-run notice
# is left open on purpose: the process then lives on with the notice, which makes the stopped
# ticker and the removed icon visible while it runs; closing the notice ends it.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fault_lib.sh"
fault_begin "$@"
e2e_start_tray
e2e_tcpdump tcpdump -i lo -n -l 'icmp[icmptype] == icmp-echo' >"$E2E_DIR/requests.txt"
requests() { wc -l <"$E2E_DIR/requests.txt"; }

# Waits up to SECONDS for the program to end and sets status to its exit status (dbus-run-session
# ends with its child's status), or to "timeout".
ended_status() {
  status=timeout
  wait_until "$1" '! kill -0 "$PROGRAM_PID" 2>/dev/null' || return 0
  status=0
  wait "$PROGRAM_PID" || status=$?
}

# (1) SIGTERM
e2e_settings 0 1
e2e_start_program
window=$(e2e_wait_window "$E2E_CAPTION") || fail "sigterm: the main window did not show"
fault_wait_tray_icon 10 >/dev/null || fail "sigterm: no tray icon"
wait_until 5 '[ "$(requests)" -gt 0 ]' || fail "sigterm: no echo requests before the signal"
kill -TERM "$(e2e_program_pid)"
ended_status 3
[ "$status" = 0 ] || fail "sigterm: the program did not end by itself with status 0 ($status)"
[ -z "$(fault_tray_icon)" ] || fail "sigterm: the icon is still there"
note "sigterm: ended with status 0, icon gone"

# (2) the window manager closes the main window while the first-run notice is open
rm -f "$WORK/showwarning.inf"
e2e_start_program
window=$(e2e_wait_window "$E2E_CAPTION") || fail "close: the main window did not show"
fault_wait_tray_icon 10 >/dev/null || fail "close: no tray icon"
notice=""
wait_until 5 'notice=$(fault_other_windows | head -n 1); [ -n "$notice" ]' ||
  fail "close: the notice did not show"
sleep 3
before=$(requests)
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key alt+F4
wait_until 3 '[ "$(fault_map_state "$window" || true)" != IsViewable ]' ||
  fail "close: the main window is still shown"
wait_until 3 '[ -z "$(fault_tray_icon)" ]' || fail "close: the tray icon was not removed"
pid=$(e2e_program_pid)
[ -n "$pid" ] || fail "close: the process ended although the notice is open"
stopped=$(requests)
still_true_after 3 '[ "$(requests)" -eq "$stopped" ]' || fail "close: the ticker still sends echo requests"
after=$(requests)
note "close: requests $before before the close, $stopped right after, $after 3 s later"
[ -n "$(fault_other_windows)" ] || fail "close: the notice went away"
xdotool windowactivate --sync "$notice" >/dev/null 2>&1 || true
xdotool key alt+F4
ended_status 3
[ "$status" = 0 ] || fail "close: the program did not end with status 0 after the notice closed ($status)"
note "close: the icon went and the ticker stopped at once; the process ended with the notice, status 0"
note "PASS"
