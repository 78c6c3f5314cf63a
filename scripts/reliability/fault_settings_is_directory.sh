#!/usr/bin/env bash
# Fault: "defaults.inf" is taken by a directory.
# Expected: the start-up passes over the unreadable settings without a message and shows the main
# window (nothing but the main window is shown); "close" shows one message box that names
# "defaults.inf" with its whole path and the reason (seen on the saved picture); the window stays
# shown; the directory and what it holds stay as they were; the program keeps running.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fault_lib.sh"
fault_begin "$@"
printf 'done\r\n' >"$WORK/showwarning.inf"
mkdir "$WORK/defaults.inf"
touch "$WORK/defaults.inf/kept"

e2e_start_tray
e2e_start_program
window=$(e2e_wait_window "$E2E_CAPTION") || fail "the main window did not show"
still_true_after 1 '[ -z "$(fault_other_windows)" ]' ||
  fail "a window other than the main window showed at start"
fault_expect_save_failure "$window" settings_is_directory_message
[ -d "$WORK/defaults.inf" ] || fail "the directory is gone"
[ "$(fault_entries "$WORK/defaults.inf")" = "kept " ] || fail "the directory changed"
[ "$(fault_entries "$WORK")" = "defaults.inf showwarning.inf " ] || fail "files appeared: $(fault_entries "$WORK")"
[ -n "$(e2e_program_pid)" ] || fail "the program ended"
note "one message box (picture saved), the window stayed, nothing written"
note "PASS"
