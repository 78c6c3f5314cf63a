#!/usr/bin/env bash
# Schedule fidelity of the keep-alive ticker, measured inside an isolated network namespace.
#
#   scripts/bench/schedule.sh PROGRAM [SECONDS] [OUTDIR]   capture and analyse (default 600 s)
#   scripts/bench/schedule.sh --analyse OUTDIR             analyse a kept capture again
#
# PROGRAM is the built tarvolink; tvl_tick_bench must lie beside it (cmake preset "bench", or
# -DTVL_BENCHMARKS=ON). The program runs under Xvfb with "Enable fast connection ." stored as on;
# tcpdump records its echo requests (payload "Text1"), from which the intervals between requests
# come: nominal 600 ms within a cycle and 3.0 s after every 49th. The 100 ms light steps send no
# packet: tvl_tick_bench runs the same main window layout and 100 ms timer on the same toolkit, with
# the real tick and probe run, beside the program and logs when each tick starts (its requests carry
# "Bench" and are analysed as well). The load average is sampled every 10 s. OUTDIR keeps the
# capture, the tick log, the load log and schedule.txt, the report.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)

analyse() {
  local out=$1
  if [ -f "$out/echoes.pcap" ]; then
    python3 "$repo/tests/e2e/pcap_echoes.py" "$out/echoes.pcap" >"$out/echoes.txt"
  else
    echo "no capture in $out" >&2
    : >"$out/echoes.txt"
  fi
  python3 - "$out" <<'PY' | tee "$out/schedule.txt"
import math, statistics, sys

out = sys.argv[1]

def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, max(0, math.ceil(p / 100 * len(s)) - 1))]

def describe(name, intervals, nominal):
    ms = [v * 1000 for v in intervals]
    dev = [abs(v - nominal * 1000) for v in ms]
    med = statistics.median(ms)
    print(f"{name}: n={len(ms)} nominal={nominal*1000:.0f} ms median={med:.3f} ms "
          f"({(med / (nominal * 1000) - 1) * 100:+.3f} %) min={min(ms):.3f} max={max(ms):.3f} "
          f"p1={pct(ms, 1):.3f} p99={pct(ms, 99):.3f} |dev| p99={pct(dev, 99):.3f} ms "
          f"max |dev|={max(dev):.3f} ms")

def drift(name, times, nominal_offsets):
    # actual minus nominal time of every event, the first event being the origin
    lag = [(t - times[0]) - n for t, n in zip(times, nominal_offsets)]
    n = len(lag)
    mx = sum(nominal_offsets) / n
    my = sum(lag) / n
    sxx = sum((x - mx) ** 2 for x in nominal_offsets)
    slope = sum((x - mx) * (y - my) for x, y in zip(nominal_offsets, lag)) / sxx if sxx else 0.0
    span = nominal_offsets[-1]
    print(f"{name} drift: last event {lag[-1]*1000:+.3f} ms after its nominal time over "
          f"{span:.1f} s; least-squares slope {slope*1e6:+.1f} ppm "
          f"({slope*600*1000:+.3f} ms per 10 min); lag min {min(lag)*1000:+.3f} max {max(lag)*1000:+.3f} ms")

def echoes(payload, label):
    rows = []
    for line in open(f"{out}/echoes.txt"):
        parts = line.rstrip("\n").split(" ", 2)
        if (parts[2] if len(parts) > 2 else "") == payload:
            rows.append(float(parts[0]))
    if len(rows) < 100:
        print(f"{label}: only {len(rows)} requests captured")
        return
    steps = [b - a for a, b in zip(rows, rows[1:])]
    within = [s for i, s in enumerate(steps) if i % 49 != 48]
    gaps = [s for i, s in enumerate(steps) if i % 49 == 48]
    # The cycle structure must hold, else the nominal times below mean nothing.
    misplaced = [i for i, s in enumerate(steps) if (s > 1.8) != (i % 49 == 48)]
    print(f"{label}: {len(rows)} echo requests over {rows[-1]-rows[0]:.1f} s; "
          f"{len(misplaced)} intervals out of the 49-request pattern")
    describe(f"{label} requests within a cycle", within, 0.6)
    describe(f"{label} gap after each 49th request", gaps, 3.0)
    ticks = [318 * (k // 49) + 6 * (k % 49 + 1) for k in range(len(rows))]
    drift(f"{label} requests", rows, [(t - ticks[0]) * 0.1 for t in ticks])

echoes("Text1", "program")
echoes("Bench", "tick bench")

try:
    log = [l.split() for l in open(f"{out}/ticks.log") if not l.startswith("#")]
except FileNotFoundError:
    log = []
if log:
    starts = [int(r[0]) / 1e9 for r in log]
    durations = [(int(r[1]) - int(r[0])) / 1e6 for r in log]
    probe = [d for d, r in zip(durations, log) if r[2] == "1"]
    plain = [d for d, r in zip(durations, log) if r[2] == "0"]
    print(f"tick bench: {len(starts)} ticks logged")
    describe("tick bench light steps (tick to tick)", [b - a for a, b in zip(starts, starts[1:])], 0.1)
    drift("tick bench ticks", starts, [i * 0.1 for i in range(len(starts))])
    print(f"tick bench handler time: without probe median {statistics.median(plain)*1000:.1f} us "
          f"max {max(plain)*1000:.1f} us; with probe median {statistics.median(probe)*1000:.1f} us "
          f"p99 {pct(probe, 99)*1000:.1f} us max {max(probe)*1000:.1f} us")
try:
    loads = [float(l.split()[1]) for l in open(f"{out}/load.log")]
    print(f"load average (1 min) during the capture: median {statistics.median(loads):.2f} "
          f"min {min(loads):.2f} max {max(loads):.2f} ({len(loads)} samples)")
except (FileNotFoundError, ValueError, IndexError):
    pass
PY
}

if [ "${1:-}" = "--analyse" ]; then
  analyse "$(readlink -f "$2")"
  exit 0
fi

source "$repo/tests/e2e/lib.sh"
e2e_begin "$@"
seconds=${2:-600}
out=$(readlink -f "${3:-/tmp/tvl-schedule}")
mkdir -p "$out"
bench="$(dirname "$PROGRAM")/tvl_tick_bench"
[ -x "$bench" ] || fail "no tvl_tick_bench beside $PROGRAM"

e2e_settings 0 1

e2e_tcpdump tcpdump -i lo -n -U --time-stamp-precision=nano -w "$out/echoes.pcap" \
  'icmp[icmptype] == icmp-echo'

(while sleep 10; do echo "$(date +%s) $(cat /proc/loadavg)"; done) >"$out/load.log" &
E2E_PIDS+=($!)

e2e_start_program
e2e_wait_window "$E2E_CAPTION" >/dev/null || fail "the main window did not show"
"$bench" "$seconds" "$out/ticks.log" >"$E2E_DIR/bench.log" 2>&1 &
bench_pid=$!
E2E_PIDS+=("$bench_pid")
note "capturing for $seconds s (program and tick bench side by side)"
sleep "$seconds"
wait "$bench_pid" || note "tick bench ended with status $?"
kill "$(e2e_program_pid)" 2>/dev/null || true
sleep 1
analyse "$out"
