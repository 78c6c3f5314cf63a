#!/usr/bin/env bash
# The Windows program under Wine, with "Enable fast connection ." stored as on: the echo requests
# (sent by Wine's winedevice) carry "Text1" and go to the drawn addresses on the same schedule as
# on Linux. A second start ends at once and leaves the first untouched.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_lib.sh"
wine_begin "$@"

printf ' 0 \r\n 1 \r\n1\r\n1\r\n' >"$WORK/defaults.inf"
printf 'done\r\n' >"$WORK/showwarning.inf"

e2e_capture_echoes

wine_start_program
window=$(e2e_wait_window "$E2E_CAPTION" 40) || fail "the main window did not show"
note "main window $window"

# A second start ends at once, shows nothing, and the first keeps running.
start=$(date +%s%N)
(cd "$WORK" && timeout 20 wine "$WORK_PROGRAM") || fail "the second start did not end by itself (status $?)"
elapsed=$((($(date +%s%N) - start) / 1000000))
note "the second start ended after $elapsed ms"
count=$(xdotool search --onlyvisible --name '^Tarvolink \(including cellphones\)$' | wc -l)
[ "$count" -eq 1 ] || fail "$count main windows are shown"
wine_program_runs || fail "the first instance is gone"

note "capturing one cycle and the start of the next (36 s)"
sleep 36
wineserver -k
sleep 0.5

python3 "$here/../pcap_echoes.py" "$E2E_DIR/echoes.pcap" >"$E2E_DIR/echoes.txt"
python3 "$here/../echo_schedule.py" "$E2E_DIR/echoes.txt"
note "PASS"
