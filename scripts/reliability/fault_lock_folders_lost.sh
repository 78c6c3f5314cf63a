#!/usr/bin/env bash
# Fault: every folder of the one-instance lock fails at once: no runtime folder (/run/user holds
# none of this user's), a home whose .cache a shared group (nobody's primary group) may write to,
# and the lock in /tmp lost, (1) to another user (nobody) who took the folder's name before the
# first start, or (2) to a cleaner that ignores locks and empties the folder while the first copy
# runs. A second start follows the first once its window shows.
# Expected: in both, exactly one copy runs, with one main window; the second ended by itself with
# status 0.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fault_lib.sh"
fault_begin "$@"
e2e_settings 0 0
uid=$(id -u)
home=$(getent passwd "$uid" | cut -d: -f6)
temp="/tmp/tarvolink-$uid"
# The harness gives this case private, empty lock places (tmpfs mounts); they are spoilt here.
rm -rf "/run/user/$uid"
[ ! -e "/run/user/$uid" ] || fail "a runtime folder is left"
{ chgrp 65534 "$home/.cache" && chmod 0775 "$home/.cache"; } || fail "cannot open $home/.cache to a group"
e2e_start_tray

# one_copy CASE: starts the program, then a second copy once the first shows its window (after
# the lost lock's step, if any), and checks that one runs.
one_copy() {
  local case=$1
  (cd "$WORK" && exec dbus-run-session -- "$PROGRAM") >>"$E2E_DIR/program.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 15 '[ -n "$(e2e_main_windows --onlyvisible)" ]' || fail "$case: the first copy shows no window"
  [ "$case" = cleaned ] && find "$temp" -mindepth 1 -delete
  (cd "$WORK" && exec dbus-run-session -- bash -c '"$0"; echo $? >"$1/status.second"' \
    "$PROGRAM" "$E2E_DIR") >>"$E2E_DIR/program.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 10 '[ -s "$E2E_DIR/status.second" ]' || true
  local running status windows
  running=$(pgrep -f "^$PROGRAM\$" | wc -l)
  status=$(cat "$E2E_DIR/status.second" 2>/dev/null || echo none)
  windows=$(e2e_main_windows --onlyvisible | wc -l)
  note "$case: $running running, the second ended with status $status, $windows main windows"
  { [ "$running" -eq 1 ] && [ "$status" = 0 ] && [ "$windows" -eq 1 ]; } || failed+=("$case")
  for pid in $(pgrep -f "^$PROGRAM\$"); do kill "$pid"; done
  wait_until 10 '[ -z "$(pgrep -f "^$PROGRAM\$")" ]' || fail "$case: the copies did not end"
  rm -f "$E2E_DIR/status.second"
}

failed=()
one_copy cleaned
rm -rf "${temp:?}"/* && chown 65534:65534 "$temp"
one_copy squatted
[ ${#failed[@]} -eq 0 ] || fail "more than one copy ran: ${failed[*]}"
note "PASS"
