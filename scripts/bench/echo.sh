#!/usr/bin/env bash
# Echo cost: N complete probe runs of ours against 127.0.0.1 beside iputils ping in flood mode
# (one echo in flight at a time), in one hyperfine run.
#
#   scripts/bench/echo.sh [--socket datagram|raw] BINDIR [N] [OUTDIR] [EXTRA_BENCH...]
#
# BINDIR holds tvl_echo_bench (cmake preset "bench", or -DTVL_BENCHMARKS=ON). Any further programs
# taking the same arguments (an earlier build, say) join the same run. Sends only to 127.0.0.1.
# With --socket (root), everything runs in a network namespace of its own (tests/e2e/lib.sh: lo and
# a tun device that drops what it gets, no other link) whose
# net.ipv4.ping_group_range admits the datagram ICMP socket to root's group, or no group at all,
# so that both sides use that kind of socket; without it, the host's setting decides.
# Writes OUTDIR/echo.json and OUTDIR/echo.txt (per-echo figures and the ratio to ping), and
# OUTDIR/syscalls.txt (system calls per echo of both sides over 2000 echoes, from strace -c).
set -euo pipefail
if [ "${1:-}" = "--socket" ]; then
  case "${2:-}" in
    datagram) range="0 2147483647" ;;
    raw) range="1 0" ;;
    *)
      echo "usage: $0 [--socket datagram|raw] BINDIR [N] [OUTDIR] [EXTRA_BENCH...]" >&2
      exit 2
      ;;
  esac
  # shellcheck source=tests/e2e/lib.sh
  source "$(dirname "$0")/../../tests/e2e/lib.sh"
  e2e_unshare TVL_ECHO_SOCKET_NETNS -n -- "$0" "$@"
  shift 2
  e2e_network
  sysctl -qw net.ipv4.ping_group_range="$range"
fi
bindir=$(readlink -f "$1")
n=${2:-10000}
out=$(readlink -f "${3:-/tmp/tvl-echo}")
shift $(($# < 3 ? $# : 3))
mkdir -p "$out"

# Which kind of ICMP socket each side opens (root here: the datagram kind is refused unless the
# group is in ping_group_range).
kinds() {
  echo "ping_group_range: $(cat /proc/sys/net/ipv4/ping_group_range)"
  echo "ping: $(strace -f -e trace=socket ping -c 1 -q 127.0.0.1 2>&1 >/dev/null |
    grep -E 'AF_INET, SOCK_(DGRAM|RAW)' | sed 's/^\[pid [0-9]*\] //' | tr '\n' ' ')"
  echo "tvl_echo_bench: $(TVL_ECHO_BENCH_VERBOSE=1 "$bindir/tvl_echo_bench" 1 2>&1)"
}
kinds | tee "$out/kinds.txt"

# System calls per echo: every call made at least once per echo on average, over 2000 echoes.
syscalls() {
  local name=$1
  shift
  strace -c -f -o "$out/strace-$name.txt" "$@" >/dev/null 2>&1
  awk -v name="$name" '$NF == "total" { all = $4; next }
    $NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $4 >= 2000 {
      printf "%s: %s %.2f per echo", name, $NF, $4 / 2000
      if ($5 ~ /^[0-9]+$/) printf " (%d failed)", $5
      printf "\n"; total += $4
    } END { printf "%s: %.2f system calls per echo in these; all calls, start-up included: %d\n", name, total / 2000, all }' "$out/strace-$name.txt"
}
{
  syscalls ping ping -f -q -c 2000 127.0.0.1
  syscalls tvl_echo_bench "$bindir/tvl_echo_bench" 2000
} | tee "$out/syscalls.txt"

"$bindir/tvl_echo_bench" "$n" || { echo "the probe runs did not all succeed" >&2; exit 1; }
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
commands=("ping -f -q -c $n 127.0.0.1" "$bindir/tvl_echo_bench $n")
for extra in "$@"; do commands+=("$(readlink -f "$extra") $n"); done
hyperfine -N --warmup 3 --runs 30 --export-json "$out/echo.json" "${commands[@]}" |
  tee "$out/hyperfine.txt"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

python3 - "$out/echo.json" "$n" "$load_before" "$load_after" <<'PY' | tee "$out/echo.txt"
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
n = int(sys.argv[2])
ping = statistics.median(results[0]["times"])
print(f"per echo, {n} echoes a run, {len(results[0]['times'])} runs; load before {sys.argv[3]}, after {sys.argv[4]}")
for r in results:
    t = r["times"]
    med = statistics.median(t)
    print(f"{r['command']}: median {med/n*1e6:.2f} us (min {min(t)/n*1e6:.2f}, max {max(t)/n*1e6:.2f}; "
          f"user {r['user']/n*1e6:.2f} us, system {r['system']/n*1e6:.2f} us) ratio to ping {med/ping:.2f}")
PY
