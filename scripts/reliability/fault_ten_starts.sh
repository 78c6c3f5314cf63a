#!/usr/bin/env bash
# Fault: ten copies of the program are started at the same moment (same user, same session, same
# working directory).
# Expected: 5 s later exactly one copy runs, with exactly one main window and one tray icon; the
# nine others have ended by themselves, each with exit status 0 and without showing anything.
# Done three times.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fault_lib.sh"
fault_begin "$@"
e2e_settings 0 0
e2e_start_tray

for round in 1 2 3; do
  # One session bus for all ten; each copy's exit status is written to a file of its own.
  rm -f "$E2E_DIR"/status.*
  (cd "$WORK" && exec dbus-run-session -- bash -c '
      for i in $(seq 10); do ( "$0"; echo $? >"$1/status.$i" ) & done
      wait' "$PROGRAM" "$E2E_DIR") >"$E2E_DIR/program.log" 2>&1 &
  session=$!
  E2E_PIDS+=("$session")
  # Nine copies end at once; the one that runs shows its window and its icon.
  wait_until 15 '[ "$(cat "$E2E_DIR"/status.* 2>/dev/null | wc -l)" -ge 9 ] &&
    [ -n "$(e2e_main_windows --onlyvisible)" ] && [ -n "$(e2e_tray_icons)" ]' || true
  running=$(pgrep -f "^$PROGRAM\$" | wc -l)
  ended=$(cat "$E2E_DIR"/status.* 2>/dev/null | wc -l)
  zero=$(cat "$E2E_DIR"/status.* 2>/dev/null | grep -cx 0 || true)
  windows=$(e2e_main_windows --onlyvisible | wc -l)
  icons=$(e2e_tray_icons | wc -l)
  note "round $round: $running running, $ended ended ($zero with status 0), $windows main windows, $icons tray icons"
  [ "$running" -eq 1 ] || fail "round $round: $running copies run"
  { [ "$ended" -eq 9 ] && [ "$zero" -eq 9 ]; } || fail "round $round: $ended ended, $zero with status 0"
  [ "$windows" -eq 1 ] || fail "round $round: $windows main windows"
  [ "$icons" -eq 1 ] || fail "round $round: $icons tray icons"
  kill "$(pgrep -f "^$PROGRAM\$")"
  wait "$session" 2>/dev/null || true
  e2e_wait_program_gone || true
done
note "PASS"
