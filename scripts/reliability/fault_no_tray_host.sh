#!/usr/bin/env bash
# Fault: no tray host when the program starts with "hide at startup." on.
# Expected: the window is not stranded: 3 s after the start the main window exists and is either
# shown or minimized with a taskbar entry (a window manager state of Normal or Iconic, not
# Withdrawn), and activating it through the window manager shows it; no icon is embedded anywhere. When a tray host appears later the icon embeds by itself
# and the program keeps running.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fault_lib.sh"
fault_begin "$@"
e2e_settings 1 0

e2e_start_program
pid=$(e2e_wait_program_pid) || fail "the program did not start"
still_true_after 3 'kill -0 "$pid" 2>/dev/null' || fail "the program ended"
window=""
for w in $(e2e_main_windows); do
  fault_override_redirect "$w" || window=$w
done
[ -n "$window" ] || fail "there is no main window"
map=$(fault_map_state "$window")
state=$(window_state "$window")
note "main window $window: $map, window manager state ${state:-none}"
case "$state" in
  Normal) [ "$map" = IsViewable ] || fail "state Normal but $map" ;;
  Iconic)
    xprop -id "$window" _NET_WM_STATE | grep -q SKIP_TASKBAR && fail "minimized without a taskbar entry"
    ;;
  *) fail "the window is stranded: $map, state ${state:-none}" ;;
esac
[ -z "$(fault_tray_icon)" ] || fail "an icon is embedded without a tray host"
fault_snapshot root no_tray_host_screen
# The user can bring it up as any minimized window (here: activated through the window manager).
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
wait_until 5 '[ "$(fault_map_state "$window")" = IsViewable ]' ||
  fail "the window could not be brought up"
note "the window was brought up"

e2e_start_tray
icon=$(fault_wait_tray_icon 10) || fail "the icon did not embed when a tray host appeared"
note "icon $icon embedded after the host appeared"
kill -0 "$pid" 2>/dev/null || fail "the program ended"
note "PASS"
