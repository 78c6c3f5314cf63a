#!/usr/bin/env bash
# Fault: the working directory is a shared sticky folder (mode 1777, as /tmp is) in which another
# user (nobody) has planted "defaults.inf" as a symbolic link to a file of this user's.
# Expected: the start-up reads through the link as any reader would; "close" does not follow it:
# one message box names "defaults.inf" with its whole path and the reason (seen on the saved
# picture), the main window stays shown, the linked file keeps its content, the link stays a link,
# and the program keeps running.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fault_lib.sh"
fault_begin "$@"
fault_plant_settings_link
chmod 1777 "$WORK"

fault_expect_planted_link_kept planted_settings_link_message
note "PASS"
