#!/usr/bin/env python3
"""Checks captured echo requests (pcap_echoes.py's lines: time, destination, payload) against the
program's schedule: "Text1" on every sixth tick to the drawn addresses, 49 per 53-step cycle, then
a silent stretch. Shared by the Linux and the Windows end-to-end tests."""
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
