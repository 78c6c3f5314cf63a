#!/usr/bin/env bash
# Start-up time, peak memory and idle CPU of the program beside a minimal Qt 6 tray program (a
# window and a tray icon, nothing else), measured inside an isolated network namespace under Xvfb
# with openbox and the trayer tray host.
#
#   scripts/bench/startup.sh PROGRAM [ROUNDS] [OUTDIR] [CPU_SECONDS]
#
# PROGRAM is the built tarvolink; tvl_minimal_tray must lie beside it (cmake preset "bench", or
# -DTVL_BENCHMARKS=ON). Each round starts each program once, in turn, and measures:
#   - from the start until the main window is mapped (xdotool search --sync) and until the tray icon
#     is embedded (a window of the program's class whose parent is not the root window);
#   - peak resident memory (VmHWM from /proc) 3 s after both, and then the private memory
#     (Private_Clean + Private_Dirty of /proc/PID/smaps_rollup: pages no other process maps; the
#     pages of shared libraries that other programs on the machine map too are not counted) and the
#     anonymous memory (RssAnon: heap, stacks, images); the last round's /proc/PID/smaps of each
#     program is kept, and the report lists the resident memory by mapping where they differ;
# then, once per program, the CPU time used and the context switches (all threads) over CPU_SECONDS
# (default 60) with "Enable fast connection ." on (for the program also with "hide at startup." on,
# its window in the tray).
# Writes OUTDIR/startup.txt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
source "$repo/tests/e2e/lib.sh"
e2e_begin "$@"
rounds=${2:-10}
out=$(readlink -f "${3:-/tmp/tvl-startup}")
cpu_seconds=${4:-60}
mkdir -p "$out"
minimal="$(dirname "$PROGRAM")/tvl_minimal_tray"
[ -x "$minimal" ] || fail "no tvl_minimal_tray beside $PROGRAM"

e2e_settings 0 1
e2e_start_tray
eval "$(dbus-daemon --session --fork --print-address=1 --print-pid=1 |
  sed -n '1s/^/export DBUS_SESSION_BUS_ADDRESS=/p;2s/^/DBUS_PID=/p')"
E2E_PIDS+=("$DBUS_PID")

now_ns() { date +%s%N; }

# Succeeds when a tray icon of this X class is embedded and shown.
tray_icon() { [ -n "$(e2e_tray_icons "$1")" ]; }

# measure NAME BINARY CLASS CAPTION: one start; appends "NAME window_ms tray_ms peak_kb private_kb
# anon_kb".
measure() {
  local name=$1 binary=$2 class=$3 caption=$4 start pid win_ms tray_ms="" peak private anon
  start=$(now_ns)
  (cd "$WORK" && exec "$binary") >>"$E2E_DIR/$name.log" 2>&1 &
  pid=$!
  e2e_wait_window "$caption" 20 >/dev/null ||
    fail "$name: no window; its output: $(cat "$E2E_DIR/$name.log")"
  win_ms=$((($(now_ns) - start) / 1000000))
  wait_until --every 0.005 20 "tray_icon $class" || fail "$name: no tray icon embedded"
  tray_ms=$((($(now_ns) - start) / 1000000))
  sleep 3
  peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")
  private=$(awk '/^Private_(Clean|Dirty):/ {n += $2} END {print n}' "/proc/$pid/smaps_rollup")
  anon=$(awk '/^RssAnon:/ {print $2}' "/proc/$pid/status")
  echo "$name $win_ms $tray_ms $peak $private $anon" >>"$out/startup.raw"
  cp "/proc/$pid/smaps" "$out/$name.smaps"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  sleep 0.5
}

# Context switches so far of all threads of a process, voluntary and not.
context_switches() {
  cat "/proc/$1"/task/*/status 2>/dev/null |
    awk '/^(non)?voluntary_ctxt_switches:/ {n += $2} END {print n + 0}'
}

# cpu NAME BINARY CAPTION [CLASS]: CPU time over cpu_seconds, 5 s after the window showed (or,
# with CLASS, after the tray icon of that class embedded: for a start that goes to the tray at
# once).
cpu() {
  local name=$1 binary=$2 caption=$3 class=${4:-} pid a b ticks switches_a switches_b
  (cd "$WORK" && exec "$binary") >>"$E2E_DIR/$name.log" 2>&1 &
  pid=$!
  if [ -n "$class" ]; then
    wait_until --every 0.05 20 "tray_icon $class" || fail "$name: no tray icon"
  else
    e2e_wait_window "$caption" 20 >/dev/null || fail "$name: no window"
  fi
  sleep 5
  ticks=$(getconf CLK_TCK)
  a=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  switches_a=$(context_switches "$pid")
  sleep "$cpu_seconds"
  b=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  switches_b=$(context_switches "$pid")
  echo "$name cpu_percent $(python3 -c "print(f'{($b - $a) / $ticks / $cpu_seconds * 100:.3f}')")" \
    "over ${cpu_seconds}s context_switches_per_s" \
    "$(python3 -c "print(f'{($switches_b - $switches_a) / $cpu_seconds:.1f}')")" \
    "load $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a "$out/cpu.raw"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  sleep 0.5
}

rm -f "$out/startup.raw" "$out/cpu.raw"
echo "load before: $(cat /proc/loadavg)" >"$out/load.txt"
for round in $(seq "$rounds"); do
  measure tarvolink "$PROGRAM" tarvolink "$E2E_CAPTION"
  measure minimal "$minimal" tvl_minimal_tray "Minimal tray"
  note "round $round: $(tail -n 2 "$out/startup.raw" | tr '\n' ' ')"
done
echo "load after the starts: $(cat /proc/loadavg)" >>"$out/load.txt"
cpu tarvolink "$PROGRAM" "$E2E_CAPTION"
cpu minimal "$minimal" "Minimal tray"
# The same with "hide at startup." on as well: the window waits in the tray, the lights unseen.
e2e_settings 1 1
cpu tarvolink-in-tray "$PROGRAM" "$E2E_CAPTION" tarvolink
echo "load after: $(cat /proc/loadavg)" >>"$out/load.txt"

python3 - "$out" <<'PY' | tee "$out/startup.txt"
import statistics, sys
out = sys.argv[1]
rows = [l.split() for l in open(f"{out}/startup.raw")]
by = {}
for name, *values in rows:
    by.setdefault(name, []).append(tuple(int(v) for v in values))
for line in open(f"{out}/load.txt"):
    print(line.rstrip())
med = {}
for name, values in by.items():
    for i, what in enumerate(("window mapped ms", "tray icon embedded ms", "peak RSS kB",
                              "private kB", "anonymous kB")):
        col = [v[i] for v in values]
        med[(name, i)] = statistics.median(col)
        print(f"{name} {what}: median {statistics.median(col):.0f} min {min(col)} max {max(col)} (n={len(col)})")
for i, what in enumerate(("window mapped", "tray icon embedded", "peak RSS", "private",
                          "anonymous")):
    print(f"ratio tarvolink/minimal, {what}: {med[('tarvolink', i)] / med[('minimal', i)]:.2f}")
for line in open(f"{out}/cpu.raw"):
    print(line.rstrip())

# Resident memory by mapping (the last round's start of each program): where the difference lies.
def resident_by_mapping(path):
    kb, name = {}, None
    for line in open(path):
        fields = line.split()
        if fields and "-" in fields[0] and len(fields) >= 5 and not fields[0].endswith(":"):
            name = fields[5] if len(fields) > 5 else "[anonymous]"
            name = name.rsplit("/", 1)[-1]
        elif fields and fields[0] == "Rss:":
            kb[name] = kb.get(name, 0) + int(fields[1])
    return kb
ours = resident_by_mapping(f"{out}/tarvolink.smaps")
minimal = resident_by_mapping(f"{out}/minimal.smaps")
print("resident kB by mapping, last round (tarvolink, minimal, difference), differences of 50 kB or more:")
names = sorted(set(ours) | set(minimal), key=lambda n: -(ours.get(n, 0) - minimal.get(n, 0)))
for n in names:
    a, b = ours.get(n, 0), minimal.get(n, 0)
    if abs(a - b) >= 50:
        print(f"  {n:40} {a:7} {b:7} {a - b:+7}")
print(f"  {'all':40} {sum(ours.values()):7} {sum(minimal.values()):7} {sum(ours.values()) - sum(minimal.values()):+7}")
PY
