#!/usr/bin/env bash
# With "Enable fast connection ." stored as on, the program sends echo requests carrying "Text1" to
# the drawn addresses: on every sixth tick, 49 per 53-step cycle, then a silent stretch. A second
# start ends at once and leaves the first untouched. Runs inside its own network namespace.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_begin "$@"

e2e_settings 0 1

e2e_capture_echoes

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
python3 "$here/echo_schedule.py" "$E2E_DIR/echoes.txt"
note "PASS"
