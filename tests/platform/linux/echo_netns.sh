#!/usr/bin/env bash
# Runs the echo facility's namespace tests (those named *EchoNetns*) in a network namespace of
# their own, so that the echo requests they send can never leave this machine:
#   lo up, answering every address (a local default route);
#   10.99.0.0/16 into the tun device d0 (no reader unless a test attaches as the remote side);
#   10.98.0.0/16 unreachable, 10.97.0.0/16 without a route.
# Usage: echo_netns.sh TEST_BINARY [gtest arguments...]
# Fails loudly when no namespace can be made; passes only when tests ran and none was skipped.
# Needs bash: run by sh, it starts itself again with bash before anything else.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../e2e/lib.sh"

if [ $# -lt 1 ]; then
  echo "usage: $0 TEST_BINARY [gtest arguments...]" >&2
  exit 2
fi
e2e_unshare TVL_ECHO_NETNS_INSIDE -n -- "$0" "$@"
binary=$1
shift
e2e_network 10.99.255.1/16 # also routes 10.99.0.0/16 into d0
ip route add unreachable 10.98.0.0/16 || fail "no unreachable route"
ip route add throw 10.97.0.0/16 || fail "no throw route"

output=$(mktemp)
trap 'rm -f "$output"' EXIT
status=0
TVL_ECHO_NETNS=1 "$binary" --gtest_filter='*EchoNetns*' "$@" >"$output" 2>&1 || status=$?
cat "$output"
[ "$status" -eq 0 ] || exit "$status"
! grep -q '^\[  SKIPPED \]' "$output" || fail "namespace tests were skipped inside the namespace"
grep -Eq '^\[  PASSED  \] [1-9][0-9]* test' "$output" || fail "no namespace test ran"
