#!/usr/bin/env bash
# Fault: no route to the network: a namespace whose only route is loopback's own (no default
# route). The status line is read through scripts/reliability/probe_driver (ProbeRun with the
# system's echo facility over the main window's fields); then the program itself runs with
# "Enable fast connection ." on for 15 s.
# Expected: every probe's status line is an unreachable or general failure (11002, 11003 or 11050),
# never "ip success", and no message box; the program keeps running with its window shown and no
# other window (no message box) for the whole time.
#   scripts/reliability/fault_no_route.sh PROGRAM BUILD_DIR
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fault_lib.sh"
build=$(readlink -f "$2")
fault_begin "$@"
ip route del 10.99.0.0/16 dev d0
ip route del local default dev lo
ip route get 30.44.15.20 >/dev/null 2>&1 && fail "there is still a route"
driver=$("$here/build_driver.sh" "$build")

for target in 30.44.15.20 89.95.189.185; do
  out=$("$driver" 20 "$target" both) || fail "the driver failed: $out"
  note "$target: $(tr '\n' ';' <<<"$out")"
  grep -Eqx '20 (11002   \[ ip dest net unreachable \]|11003   \[ ip dest host unreachable \]|11050   \[ ip general failure \])' \
    <<<"$(head -n 1 <<<"$out")" || fail "status lines: $out"
  grep -qx 'boxes 0' <<<"$out" || fail "a message box was shown"
done

e2e_settings 0 1
e2e_start_program
window=$(e2e_wait_window "$E2E_CAPTION") || fail "the main window did not show"
pid=$(e2e_program_pid)
still_true_after 15 'kill -0 "$pid" 2>/dev/null' || fail "the program ended"
[ -z "$(fault_other_windows)" ] || fail "a message box showed"
[ "$(fault_map_state "$window")" = IsViewable ] || fail "the main window is gone"
note "PASS"
