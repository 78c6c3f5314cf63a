#!/usr/bin/env bash
# Soak: the program runs with "Enable fast connection ." on for a long time inside its own network
# namespace, where half of the drawn address space is answered and half is dropped, so replies and
# timeouts both run. Every 10 s it samples peak and current memory, open descriptors and the echo
# counts. Fails on a crash, on peak memory growing by 1 MB or more after warm-up, or on a change
# in the number of open descriptors after warm-up (a probe holds one ICMP socket while it waits, so
# a sample may see the resting count or one more).
#   scripts/reliability/soak.sh PROGRAM [minutes=30] [result dir]
#
# The drawn first octet is 30..89 (60 values, uniform). Every address is answered by the namespace
# itself (local default route on lo); 60.0.0.0/6 (60-63) and 64.0.0.0/3 (64-95) go into a tun
# device that nobody reads, so first octets 60..89 (30 of 60 values) time out and 30..59 answer.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/e2e/lib.sh"
minutes=${2:-30}
results=${3:-/tmp/tvl-soak}
mkdir -p "$results"
results=$(readlink -f "$results")
e2e_begin "$@"

ip route add 60.0.0.0/6 dev d0
ip route add 64.0.0.0/3 dev d0
ip route get 59.44.15.20 | grep -q ' dev lo ' || fail "30..59 is not answered"
ip route get 60.44.15.20 | grep -q ' dev d0 ' || fail "60..63 is not dropped"
ip route get 89.95.189.185 | grep -q ' dev d0 ' || fail "64..89 is not dropped"

e2e_settings 0 1

# Echo replies are counted on lo. Requests routed into the tun device are dropped by it before
# any capture sees them (it has no carrier), so they are counted by its transmit drop counter.
e2e_tcpdump tcpdump-lo -i lo -n -l 'icmp[icmptype] == icmp-echoreply' >"$E2E_DIR/replies.txt"
dropped() { awk -F'[: ]+' '$2 == "d0" {print $14}' /proc/net/dev; }

e2e_start_tray
e2e_start_program
e2e_wait_window "$E2E_CAPTION" >/dev/null || fail "the main window did not show"
pid=$(e2e_program_pid)
[ -n "$pid" ] || fail "the program is not running"

samples="$results/samples.tsv"
printf 'seconds\tVmHWM_kB\tVmRSS_kB\tfds\treplies\ttimeouts\tcpu_ticks\n' >"$samples"
start=$(date +%s)
end=$((start + minutes * 60))
while :; do
  now=$(date +%s)
  kill -0 "$pid" 2>/dev/null || fail "the program ended after $((now - start)) s"
  hwm=$(awk '/^VmHWM/{print $2}' "/proc/$pid/status")
  rss=$(awk '/^VmRSS/{print $2}' "/proc/$pid/status")
  fds=$(find "/proc/$pid/fd" -mindepth 1 -maxdepth 1 | wc -l)
  replies=$(wc -l <"$E2E_DIR/replies.txt")
  timeouts=$(dropped)
  cpu=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' $((now - start)) "$hwm" "$rss" "$fds" "$replies" "$timeouts" "$cpu" >>"$samples"
  [ "$now" -ge "$end" ] && break
  sleep 10
done
kill -0 "$pid" 2>/dev/null || fail "the program ended"
cp "$E2E_DIR/program.log" "$results/program.log"

# Warm-up: the first 2 minutes.
python3 - "$samples" <<'PY'
import sys
rows = [l.split("\t") for l in open(sys.argv[1]).read().splitlines()[1:]]
rows = [[int(v) for v in r] for r in rows]
warm = [r for r in rows if r[0] >= 120]
if not warm:
    sys.exit("FAIL: the soak was shorter than the warm-up")
first, last = warm[0], rows[-1]
growth = last[1] - first[1]
fds = sorted({r[3] for r in warm})
tail = [r for r in warm if r[0] >= rows[-1][0] - 300]
print(f"-- {last[0]} s; VmHWM {rows[0][1]} kB at start, {first[1]} kB after warm-up, {last[1]} kB at the end "
      f"(growth after warm-up {growth} kB); VmRSS at the end {last[2]} kB")
print(f"-- open descriptors after warm-up: {fds}; replies {last[4]}, dropped requests (timeouts) {last[5]}; "
      f"CPU {last[6]} ticks")
bad = []
if growth >= 1024: bad.append(f"peak memory grew by {growth} kB after warm-up")
if fds[-1] - fds[0] > 1 or max(r[3] for r in tail) > max(r[3] for r in warm[:30]):
    bad.append(f"open descriptors changed: {fds}")
if last[4] == 0 or last[5] == 0: bad.append("replies or timeouts did not both run")
if bad:
    sys.exit("FAIL: " + "; ".join(bad))
PY
note "PASS"
