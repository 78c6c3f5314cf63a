#!/usr/bin/env bash
# With "Enable fast connection ." stored as on, the program sends echo requests carrying "Text1" to
# the drawn addresses: on every sixth tick, 49 per 53-step cycle, then a silent stretch. A second
# start ends at once and leaves the first untouched. Runs inside its own network namespace.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_begin "$@"

e2e_settings 0 1

tcpdump -i lo -n -U -w "$E2E_DIR/echoes.pcap" 'icmp[icmptype] == icmp-echo' \
  >"$E2E_DIR/tcpdump.log" 2>&1 &
E2E_PIDS+=($!)
for _ in $(seq 50); do grep -q listening "$E2E_DIR/tcpdump.log" 2>/dev/null && break; sleep 0.1; done

e2e_start_program
window=$(e2e_wait_window "$E2E_CAPTION") || fail "the main window did not show"
note "main window $window"
first=$(e2e_program_pid)
[ -n "$first" ] || fail "the program is not running"

# A second start ends at once, shows nothing, and the first keeps running.
start=$(date +%s%N)
(cd "$WORK" && timeout 10 "$PROGRAM") || fail "the second start did not end by itself (status $?)"
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
note "the second start ended after $elapsed ms"
kill -0 "$first" || fail "the first instance is gone"
count=$(e2e_main_windows --onlyvisible | wc -l)
[ "$count" -eq 1 ] || fail "$count main windows are shown"

note "capturing one cycle and the start of the next (36 s)"
sleep 36
kill "$first"
sleep 0.5

python3 "$here/pcap_echoes.py" "$E2E_DIR/echoes.pcap" >"$E2E_DIR/echoes.txt"
python3 - "$E2E_DIR/echoes.txt" <<'PY'
import statistics, sys

rows = [line.split(" ", 2) for line in open(sys.argv[1]).read().splitlines()]
times = [float(r[0]) for r in rows]
dests = [r[1] for r in rows]
payloads = [r[2] if len(r) > 2 else "" for r in rows]

# The addresses of ticks 6, 12, ..., 294 and 324, ... from the program's fixed random sequence.
x = 0x50000
def rnd():
    global x
    x = (x * 0x43FD43FD + 0xC39EC3) % (1 << 24)
    return x / (1 << 24)
addresses = []
for tick in range(1, 400):
    a = [int(base + rnd() * span) for base, span in ((30, 60), (44, 52), (15, 175), (20, 166))]
    addresses.append(".".join(map(str, a)))
expected = [addresses[t - 1] for t in list(range(6, 295, 6)) + list(range(324, 400, 6))]

if len(dests) < 50:
    sys.exit(f"FAIL: only {len(dests)} echo requests captured")
if any(p != "Text1" for p in payloads):
    sys.exit(f"FAIL: payloads other than Text1: {set(payloads)}")
if dests != expected[:len(dests)]:
    sys.exit(f"FAIL: destinations differ from the drawn sequence:\n{dests[:5]}\n{expected[:5]}")
steps = [b - a for a, b in zip(times, times[1:])]
within = steps[:48]
median = statistics.median(within)
gap = steps[48]
print(f"-- {len(dests)} requests; median step {median*1000:.1f} ms; gap after the 49th {gap*1000:.0f} ms")
if not 0.55 <= median <= 0.70:
    sys.exit(f"FAIL: median step {median}")
if not 2.8 <= gap <= 3.5:
    sys.exit(f"FAIL: gap after the 49th request {gap}")
PY
note "PASS"
