#!/usr/bin/env bash
# Fault: no permission for either ICMP socket: an unprivileged user (nobody, without capabilities)
# whose group is outside net.ipv4.ping_group_range, so neither the datagram nor the raw ICMP socket
# opens. The status line lies outside the visible part of the window, so the probe is run by
# scripts/reliability/probe_driver (ProbeRun over the main window's own fields with the system's
# echo facility) as that user, inside a fresh network namespace.
# Expected: every run's status line is "11050   [ ip general failure ]" (never "ip success"), no
# message box, the driver ends normally. Control: with the group range opened, the same user's
# probes succeed over the datagram socket.
#   scripts/reliability/fault_no_icmp_permission.sh BUILD_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/e2e/lib.sh"
e2e_unshare TVL_FAULT_NETNS -n -- "$0" "$@"
driver=$("$here/build_driver.sh" "$1")
dir=$(mktemp -d /tmp/tvl-fault-icmp.XXXXXX)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
cp "$driver" "$dir/probe_driver"
e2e_network

as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all -- "$@"; }

sysctl -qw net.ipv4.ping_group_range="1 0"
for kinds in both datagram raw; do
  out=$(as_nobody "$dir/probe_driver" 20 30.44.15.20 "$kinds") || fail "the driver failed: $out"
  echo "-- closed range, $kinds: $(tr '\n' ';' <<<"$out")"
  [ "$(head -n 1 <<<"$out")" = "20 11050   [ ip general failure ]" ] || fail "status lines: $out"
  grep -q 'ip success' <<<"$out" && fail "a line says success"
  grep -qx 'boxes 0' <<<"$out" || fail "a message box was shown"
done

nogroup=$(getent group nogroup | cut -d: -f3)
sysctl -qw net.ipv4.ping_group_range="$nogroup $nogroup"
out=$(as_nobody "$dir/probe_driver" 20 30.44.15.20 both) || fail "the driver failed: $out"
echo "-- open range (control): $(tr '\n' ';' <<<"$out")"
[ "$(head -n 1 <<<"$out")" = "20 0   [ ip success ]" ] || fail "the control did not succeed: $out"
echo "-- PASS"
