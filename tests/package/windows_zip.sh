#!/usr/bin/env bash
# The portable zip for Windows:  tests/package/windows_zip.sh ZIP PROGRAM
# It unpacks into one folder, tarvolink, holding the program as built, its globe, README.txt and
# LICENSE.txt, and nothing else; both texts have Windows line ends (CR LF) throughout, so that
# every Notepad shows them as lines.
set -euo pipefail
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
zip=$(readlink -f "$1")
program=$(readlink -f "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d /tmp/tvl-zip.XXXXXX)
trap 'rm -rf "$dir"' EXIT

python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$dir"
entries=$(cd "$dir" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$entries" = "./tarvolink ./tarvolink/LICENSE.txt ./tarvolink/README.txt ./tarvolink/globe.ani ./tarvolink/tarvolink.exe " ] ||
  fail "the zip holds: $entries"
cmp -s "$program" "$dir/tarvolink/tarvolink.exe" || fail "tarvolink.exe is not the build's program"
cmp -s "$root/resources/globe.ani" "$dir/tarvolink/globe.ani" || fail "globe.ani differs"

for text in README.txt LICENSE.txt; do
  python3 - "$dir/tarvolink/$text" <<'PY' || fail "$text has line ends other than CR LF"
import sys
data = open(sys.argv[1], "rb").read()
lines = data.count(b"\n")
sys.exit(0 if lines > 3 and data.count(b"\r\n") == lines == data.count(b"\r")
         and data.endswith(b"\r\n") else 1)
PY
done
# The licence is the project's, word for word.
[ "$(tr -d '\r' <"$dir/tarvolink/LICENSE.txt")" = "$(cat "$root/LICENSE")" ] || fail "LICENSE.txt differs"
echo "-- the zip: tarvolink.exe, globe.ani, README.txt and LICENSE.txt, the texts in CR LF: fine"
