#!/usr/bin/env bash
# Probe runs at the program's pace while routers behind a tun device flood the host with ICMP errors
# (scripts/reliability/icmp_error_flood.py), in a fresh network namespace: 15 probes 600 ms apart
# to an address that lo answers, for each socket kind and each flood rate. The errors are about
# other programs' requests (QUOTED=others), or about the probe's own identifier with sequence
# numbers it never sent (QUOTED=ours). Prints per case how many probes timed out, the errors
# written (and their rate), and the drops /proc/net/raw counted on the probe's raw socket.
#   scripts/reliability/error_flood.sh BUILD_DIR|DRIVER [RATES="0 1000 5000"] [PROBES=15]
#                                      [QUOTED=others|ours]
# BUILD_DIR is a build made with the tests (the probe driver is built there); or DRIVER, a probe
# driver built already (a copy of an earlier build's, for a comparison).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/e2e/lib.sh"
e2e_unshare TVL_FLOOD_NETNS -n -- "$0" "$@"
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR|DRIVER [RATES] [PROBES]" >&2; exit 2; }
if [ -f "$1" ] && [ -x "$1" ]; then driver=$(readlink -f "$1"); else driver=$("$here/build_driver.sh" "$1"); fi
rates=${2:-0 1000 5000}
probes=${3:-15}
quoted=${4:-others}
e2e_network 10.99.255.1/16

# The largest drop count of a raw ICMP socket of process $1 (the flood may have one of its own).
raw_drops() {
  local inodes
  inodes=$(find "/proc/$1/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n' | paste -sd ' ')
  awk -v mine=" $inodes " 'NR > 1 && $2 ~ /:0001$/ && index(mine, " " $10 " ") {if ($NF > d) d = $NF}
    END {print d + 0}' /proc/net/raw
}

echo "errors about: $quoted"
printf '%-9s %6s  %-22s %14s %10s\n' socket rate "timed out (of $probes)" "errors written" "raw drops"
for kinds in raw datagram; do
  if [ "$kinds" = raw ]; then range="1 0"; else range="0 2147483647"; fi
  sysctl -qw net.ipv4.ping_group_range="$range"
  for rate in $rates; do
    flood_out=$(mktemp)
    # Ahead of other work on the machine, so that it keeps its rate.
    nice -n -10 python3 "$here/icmp_error_flood.py" "$rate" 10.99.255.1 10.99.255.254 "$quoted" >"$flood_out" &
    flood=$!
    sleep 1  # the flood is under way before the first probe
    "$driver" "$probes" 30.44.15.20 "$kinds" 600 >"$flood_out.probes" 2>&1 &
    probe=$!
    drops=0
    while kill -0 "$probe" 2>/dev/null; do
      now=$(raw_drops "$probe")
      [ "$now" -gt "$drops" ] && drops=$now
      sleep 0.1
    done
    wait "$probe" || { cat "$flood_out.probes"; fail "the probe driver failed"; }
    kill "$flood"
    wait "$flood" || true
    read -r sent seconds <"$flood_out"
    timeouts=$(awk '/11010/ {n += $1} END {print n + 0}' "$flood_out.probes")
    lines=$(grep -v '^boxes\|^descriptors' "$flood_out.probes" | tr '\n' ';')
    printf '%-9s %6s  %-22s %14s %10s   %s\n' "$kinds" "$rate" "$timeouts" \
      "$sent ($(awk -v n="$sent" -v s="$seconds" 'BEGIN {printf "%d", n / s}')/s)" "$drops" "$lines"
    rm -f "$flood_out" "$flood_out.probes"
  done
done
