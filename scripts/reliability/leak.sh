#!/usr/bin/env bash
# Thousands of probe runs (sockets start, PingAddress, result texts, sockets clean-up) with the
# system's echo facility under AddressSanitizer/LeakSanitizer, inside a fresh network namespace:
# replies over a raw and over a datagram ICMP socket, timeouts into a tun device nobody reads, and
# targets that are not addresses. Fails on any sanitizer report, on a descriptor left open, on a
# message box, or on an unexpected status line.
#   scripts/reliability/leak.sh ASAN_BUILD_DIR [runs=5000]
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/e2e/lib.sh"
e2e_unshare TVL_LEAK_NETNS -n -- "$0" "$@"
build=$(readlink -f "$1")
runs=${2:-5000}
driver=$("$here/build_driver.sh" "$build")
grep -q '^TVL_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" || { echo "FAIL: $build is not a sanitizer build"; exit 1; }

e2e_network
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:exitcode=23
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# LeakSanitizer must be able to work here (it cannot under some tracers and sandboxes): a program
# that leaks on purpose has to be caught first.
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
control=$(mktemp -d /tmp/tvl-leak-control.XXXXXX)
trap 'rm -rf "$control"' EXIT
printf '#include <cstdlib>\nvoid* volatile kept;\nint main() { kept = std::malloc(77); kept = nullptr; }\n' >"$control/leak.cpp"
"$cxx" -g -fsanitize=address "$control/leak.cpp" -o "$control/leak"
if "$control/leak" 2>"$control/report"; then
  echo "FAIL: LeakSanitizer does not work here: a deliberate leak went unreported"
  exit 1
fi
grep -q 'detected memory leaks' "$control/report" || { echo "FAIL: no leak report from the control"; exit 1; }
echo "PASS: control: LeakSanitizer reports a deliberate leak of 77 bytes"

failed=0
# case RUNS TARGET KINDS GROUP_RANGE EXPECTED_LINE
check() {
  local count=$1 target=$2 kinds=$3 range=$4 expected=$5 output status
  sysctl -qw net.ipv4.ping_group_range="$range"
  status=0
  output=$("$driver" "$count" "$target" "$kinds" 2>&1) || status=$?
  local want="$count $expected"
  if [ $status -ne 0 ] || [ "$(head -n 1 <<<"$output")" != "$want" ] ||
    ! grep -qx 'boxes 0' <<<"$output" ||
    ! awk '/^descriptors/ {exit !($2 == $3)}' <<<"$output"; then
    echo "FAIL: $count x $target over $kinds sockets (status $status)"
    echo "$output" | head -n 40
    failed=1
  else
    echo "PASS: $count x $target over $kinds sockets: $(tr '\n' ';' <<<"$output")"
  fi
}
check "$runs" 127.0.0.1 raw "1 0" "0   [ ip success ]"
check "$runs" 127.0.0.1 datagram "0 2147483647" "0   [ ip success ]"
check "$runs" 30.44.15.20 both "0 2147483647" "0   [ ip success ]"
check "$runs" "not an address" both "1 0" "-1   [ inet_addr: bad IP format ]"
check 100 10.99.1.1 both "1 0" "11010   [ ip req timed out ]"
check 100 10.99.1.1 datagram "0 2147483647" "11010   [ ip req timed out ]"
exit $failed
