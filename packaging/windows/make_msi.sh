#!/usr/bin/env bash
# Makes the MSI for fleets from packaging/windows/tarvolink.wxs:
#   packaging/windows/make_msi.sh VERSION FOLDER OUTPUT
# FOLDER holds tarvolink.exe, globe.ani, frmmain.ico and LICENSE.txt (wixl takes the files' names
# relative to the folder it runs in). The start at logon for all users is a feature that is on
# unless a new install does not want it (AUTOSTART=1, or the installed version's choice when
# AUTOSTART is not given): it stays on for an installed product, so that its removal takes the
# Startup shortcut and the product's registration (Wine's msi evaluates feature conditions only
# when the product is not installed). wixl writes no feature conditions, so msibuild adds it. AUTOSTART is a secure property, which an
# installation run with elevated rights takes from the command line.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 VERSION FOLDER OUTPUT" >&2
  exit 2
fi
version=$1
output=$(readlink -f "$3")
wxs=$(cd "$(dirname "$0")" && pwd)/tarvolink.wxs
rm -f "$output"
(cd "$2" && wixl -a x64 -D VERSION="$version" -D PROGRAM=tarvolink.exe -D GLOBE=globe.ani \
  -D ICON=frmmain.ico -D LICENSE_TXT=LICENSE.txt -o "$output" "$wxs")
msibuild "$output" -q 'CREATE TABLE `Condition` (`Feature_` CHAR(38) NOT NULL, `Level` INT NOT NULL, `Condition` CHAR(255) PRIMARY KEY `Feature_`, `Level`)'
msibuild "$output" -q "INSERT INTO \`Condition\` (\`Feature_\`, \`Level\`, \`Condition\`) VALUES ('Autostart', 0, 'NOT Installed AND NOT (AUTOSTART = \"1\" OR (NOT AUTOSTART AND AUTOSTART_BEFORE = \"1\"))')"
msibuild "$output" -q "UPDATE \`Property\` SET \`Value\` = 'AUTOSTART;WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED' WHERE \`Property\` = 'SecureCustomProperties'"
