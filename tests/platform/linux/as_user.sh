#!/bin/sh
# Runs a test program as the unprivileged user nobody with a gtest filter, in a temporary
# directory that user owns. Fails when no test ran or when the program cannot be run so; exits
# with 77 (skipped) when not run by root, who alone can switch to that user.
set -eu
program=$1
filter=$2
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: only root can run the tests as the user nobody" >&2
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chown 65534:65534 "$dir"
out="$dir/out"
cd "$dir"
status=0
setpriv --reuid=65534 --regid=65534 --clear-groups \
  env HOME=/nonexistent TMPDIR="$dir" "$program" --gtest_filter="$filter" >"$out" 2>&1 || status=$?
cat "$out"
[ "$status" -eq 0 ] || exit "$status"
grep -q '^\[  PASSED  \] [1-9]' "$out" || { echo "no test ran as the unprivileged user" >&2; exit 1; }
