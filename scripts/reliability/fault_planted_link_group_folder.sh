#!/usr/bin/env bash
# Fault: the working directory is a folder shared with a group (mode 0775, group nogroup, not
# sticky: a project folder) in which another member of the group (nobody) has planted
# "defaults.inf" as a symbolic link to a file of this user's.
# Expected: the start-up reads through the link as any reader would; "close" does not follow it:
# one message box names "defaults.inf" and the reason (seen on the saved picture), the main window
# stays shown, the linked file keeps its content, the link stays a link, and the program keeps
# running.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fault_lib.sh"
fault_begin "$@"
fault_plant_settings_link
chgrp 65534 "$WORK"
chmod 0775 "$WORK"

fault_expect_planted_link_kept planted_link_group_folder_message
note "PASS"
