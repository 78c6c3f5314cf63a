#!/usr/bin/env bash
# Fault: the working directory cannot be written (a read-only bind mount over it, so that it holds
# for root too).
# Expected: the program starts with the stored options; "close" shows one message box that names
# "defaults.inf" with its whole path and the reason (seen on the saved picture); the main window
# stays shown (not taken to the tray); the old settings file is unchanged and no other file
# appears; the program keeps running.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fault_lib.sh"
fault_private_mounts "$@"
fault_begin "$@"
e2e_settings 0 0
mount --bind "$WORK" "$WORK"
FAULT_MOUNTS+=("$WORK")
mount -o remount,bind,ro "$WORK"
touch "$WORK/probe" 2>/dev/null && fail "the working directory is still writable"
before=$(od -c "$WORK/defaults.inf")

e2e_start_tray
e2e_start_program
window=$(e2e_wait_window "$E2E_CAPTION") || fail "the main window did not show"
sleep 0.5
fault_expect_save_failure "$window" unwritable_dir_message
[ "$(od -c "$WORK/defaults.inf")" = "$before" ] || fail "defaults.inf changed"
[ "$(fault_entries "$WORK")" = "defaults.inf showwarning.inf " ] || fail "files appeared: $(fault_entries "$WORK")"
[ -n "$(e2e_program_pid)" ] || fail "the program ended"
note "one message box (picture saved), the window stayed, nothing written"
note "PASS"
