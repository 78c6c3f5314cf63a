#!/usr/bin/env bash
# Makes the MSI for fleets from packaging/windows/tarvolink.wxs:
#   packaging/windows/make_msi.sh VERSION FOLDER OUTPUT
# FOLDER holds tarvolink.exe, globe.ani, frmmain.ico and LICENSE.txt (wixl takes the files' names
# relative to the folder it runs in). The start at logon for all users is a feature that the
# public property AUTOSTART=1 turns on: wixl writes no conditions, so msibuild adds that one.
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
msibuild "$output" -q "INSERT INTO \`Condition\` (\`Feature_\`, \`Level\`, \`Condition\`) VALUES ('Autostart', 1, 'AUTOSTART = \"1\"')"
