#!/usr/bin/env bash
# Wake-ups of the program at rest: the context switches of all its threads per second, inside an
# isolated network namespace under Xvfb with openbox and the trayer tray host.
#
#   scripts/bench/power.sh PROGRAM [SECONDS] [OUTDIR] [SCENARIO...]
#
# Scenarios (all four by default), each a fresh start of the program with the notice dismissed:
#   tray-on     "hide at startup." and "Enable fast connection ." on: the window waits in the tray
#   tray-off    "hide at startup." on, the option off
#   shown-on    the window shown, the option on
#   shown-off   the window shown, the option off
# Once the window shows (or, for the tray, the icon is embedded) and 5 s more have passed, the
# voluntary and involuntary context switches of every thread (/proc/PID/task/*/status) are summed
# at the start and at the end of SECONDS (default 60), and given apart too: the involuntary ones
# are the scheduler's (another process took the core), so they rise with the machine's load; the
# echo requests sent meanwhile are counted from a capture on the namespace's loopback. Writes OUTDIR/power.txt (one line per scenario, the
# threads that switched listed after it).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$repo/tests/e2e/lib.sh"
e2e_begin "$@"
seconds=${2:-60}
out=$(readlink -f "${3:-/tmp/tvl-power}")
shift $(($# < 3 ? $# : 3))
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(tray-on tray-off shown-on shown-off)
mkdir -p "$out"

e2e_start_tray
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 |
  sed -n '1s/^/export DBUS_SESSION_BUS_ADDRESS=/p;2s/^/DBUS_PID=/p')"
E2E_PIDS+=("$DBUS_PID")
e2e_tcpdump tcpdump -i lo -n -U --time-stamp-precision=nano -w "$out/echoes.pcap" \
  'icmp[icmptype] == icmp-echo'

# Each thread of a process as "TID NAME VOLUNTARY INVOLUNTARY" context switches so far.
thread_switches() {
  local task
  for task in /proc/"$1"/task/*; do
    awk -v tid="${task##*/}" '/^Name:/ {name = $2} /^voluntary_ctxt_switches:/ {v = $2}
      /^nonvoluntary_ctxt_switches:/ {n = $2} END {print tid, name, v + 0, n + 0}' \
      "$task/status" 2>/dev/null || true
  done
}

# measure SCENARIO HIDE FAST: one start, SECONDS of sampling; appends a line to power.raw.
measure() {
  local name=$1 pid before after start_s end_s
  WORK="$E2E_DIR/$name"
  mkdir -p "$WORK"
  e2e_settings "$2" "$3"
  (cd "$WORK" && exec "$PROGRAM") >>"$E2E_DIR/$name.log" 2>&1 &
  pid=$!
  E2E_PIDS+=("$pid")
  if [ "$2" = 1 ]; then
    wait_until 20 '[ -n "$(e2e_tray_icons)" ]' || fail "$name: no tray icon"
  else
    e2e_wait_window "$E2E_CAPTION" 20 >/dev/null || fail "$name: no window"
  fi
  sleep 5
  before=$(thread_switches "$pid")
  start_s=$(date +%s.%N)
  sleep "$seconds"
  after=$(thread_switches "$pid")
  end_s=$(date +%s.%N)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  python3 - "$name" "$start_s" "$end_s" "$before" "$after" \
    "$(cut -d' ' -f1-3 /proc/loadavg)" <<'PY' | tee -a "$out/power.raw"
import sys
name, start, end, before, after, load = sys.argv[1:]
start, end = float(start), float(end)
parse = lambda text: {int(t): (n, int(v), int(i)) for t, n, v, i in
                     (l.split() for l in text.splitlines())}
a, b = parse(before), parse(after)
span = end - start
# Per thread: voluntary and involuntary switches over the span (a thread that came meanwhile
# counts from 0).
delta = {t: (n, v - a.get(t, (n, 0, 0))[1], i - a.get(t, (n, 0, 0))[2])
         for t, (n, v, i) in sorted(b.items())}
vol = sum(v for _, v, _ in delta.values())
invol = sum(i for _, _, i in delta.values())
threads = ", ".join(f"{n} {(v + i) / span:.2f}/s" for n, v, i in delta.values() if v + i > 0)
print(f"{name}: {(vol + invol) / span:.2f} context switches/s over {span:.1f} s "
      f"({vol + invol}: {vol / span:.2f}/s voluntary, {invol / span:.2f}/s involuntary); "
      f"threads: {threads or 'none switched'}; load {load}")
PY
  echo "$name $start_s $end_s" >>"$out/windows.raw"
}

rm -f "$out/power.raw" "$out/windows.raw"
for scenario in "${scenarios[@]}"; do
  case $scenario in
    tray-on) measure tray-on 1 1 ;;
    tray-off) measure tray-off 1 0 ;;
    shown-on) measure shown-on 0 1 ;;
    shown-off) measure shown-off 0 0 ;;
    *) fail "no scenario $scenario" ;;
  esac
done

# The echo requests within each scenario's sampling window.
python3 "$repo/tests/e2e/pcap_echoes.py" "$out/echoes.pcap" >"$out/echoes.txt"
python3 - "$out" <<'PY' | tee "$out/power.txt"
import sys
out = sys.argv[1]
times = [float(l.split()[0]) for l in open(f"{out}/echoes.txt") if l.strip()]
windows = {n: (float(a), float(b)) for n, a, b in (l.split() for l in open(f"{out}/windows.raw"))}
for line in open(f"{out}/power.raw"):
    name = line.split(":", 1)[0]
    a, b = windows[name]
    sent = sum(1 for t in times if a <= t <= b)
    print(f"{line.rstrip()}; echo requests {sent} ({sent / (b - a):.2f}/s)")
PY
