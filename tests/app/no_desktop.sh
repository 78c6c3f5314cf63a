#!/bin/sh
# The program started where no desktop can be reached: a plain message naming the display tried,
# status 1, nothing else started. It never gets as far as reading a file or sending anything.
program=$(readlink -f "$1")
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
status=0
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE DISPLAY=:987654 \
  "$program" >"$work/out" 2>"$work/err" || status=$?
cat "$work/err"
[ "$status" -eq 1 ] || { echo "FAIL: status $status, not 1"; exit 1; }
grep -q '^Tarvolink needs a graphical desktop.*DISPLAY=:987654' "$work/err" ||
  { echo "FAIL: no plain message naming the display"; exit 1; }
[ "$(wc -l <"$work/err")" -eq 1 ] || { echo "FAIL: more than the one message"; exit 1; }
made=$(find "$work" -mindepth 1 -maxdepth 1 ! -name out ! -name err)
[ -z "$made" ] || { echo "FAIL: files were made: $made"; exit 1; }
echo "PASS"
