#!/bin/sh
# Runs the echo facility's namespace tests (those named *EchoNetns*) in a network namespace of
# their own, so that the echo requests they send can never leave this machine:
#   lo up, answering every address (a local default route);
#   10.99.0.0/16 into the tun device d0 (no reader unless a test attaches as the remote side);
#   10.98.0.0/16 unreachable, 10.97.0.0/16 without a route.
# Usage: echo_netns.sh TEST_BINARY [gtest arguments...]
# Fails loudly when no namespace can be made; passes only when tests ran and none was skipped.
set -eu

if [ "${1:-}" = "--inside" ]; then
  shift
  binary=$1
  shift
  fail_setup() {
    echo "FATAL: cannot set up the test network namespace (needs CAP_NET_ADMIN and /dev/net/tun)" >&2
    exit 1
  }
  ip link set lo up || fail_setup
  ip tuntap add d0 mode tun || fail_setup
  ip link set d0 up || fail_setup
  ip addr add 10.99.255.1/16 dev d0 || fail_setup  # also routes 10.99.0.0/16 into d0
  ip route add local default dev lo table main || fail_setup
  ip route add unreachable 10.98.0.0/16 || fail_setup
  ip route add throw 10.97.0.0/16 || fail_setup
  links=$(ip -o link show | awk -F': ' '{print $2}' | sort | tr '\n' ' ')
  if [ "$links" != "d0 lo " ]; then
    echo "FATAL: the namespace has links beyond lo and d0: $links" >&2
    exit 1
  fi

  output=$(mktemp)
  trap 'rm -f "$output"' EXIT
  status=0
  TVL_ECHO_NETNS=1 "$binary" --gtest_filter='*EchoNetns*' "$@" >"$output" 2>&1 || status=$?
  cat "$output"
  if [ "$status" -ne 0 ]; then
    exit "$status"
  fi
  if grep -q '^\[  SKIPPED \]' "$output"; then
    echo "FATAL: namespace tests were skipped inside the namespace" >&2
    exit 1
  fi
  if ! grep -Eq '^\[  PASSED  \] [1-9][0-9]* test' "$output"; then
    echo "FATAL: no namespace test ran" >&2
    exit 1
  fi
  exit 0
fi

if [ $# -lt 1 ]; then
  echo "usage: $0 TEST_BINARY [gtest arguments...]" >&2
  exit 2
fi
# Root makes the namespace directly; anyone else through a user namespace of their own.
if [ "$(id -u)" -eq 0 ]; then flags=-n; else flags=-rn; fi
if ! unshare $flags true; then
  echo "FATAL: cannot create a network namespace (unshare $flags); these tests need one" >&2
  exit 1
fi
exec unshare $flags -- sh "$0" --inside "$@"
