# The echo schedule, told once for every platform: keepalive_schedule.sh on Linux and
# windows/keepalive_schedule.sh under Wine source this file and run keepalive_schedule_scenario.
# With "Enable fast connection ." stored as on, the program sends echo requests carrying "Text1" to
# the drawn addresses: on every sixth tick, 49 per 53-step cycle, then a silent stretch. A second
# start ends at once and leaves the first untouched. What differs between the platforms the
# sourcing script defines:
#   schedule_start          starts the program in the working directory WORK
#   schedule_second_start   starts it a second time there and returns once that copy has ended
#   schedule_first_runs     the first copy still runs
#   schedule_stop           ends the first copy and returns once it is gone
# lib.sh gives the settings, the capture, the windows and the waits.
schedule_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

keepalive_schedule_scenario() {
  e2e_settings 0 1
  e2e_capture_echoes

  schedule_start
  local window
  window=$(e2e_wait_window "$E2E_CAPTION" 40) || fail "the main window did not show"
  note "main window $window"
  wait_until 10 schedule_first_runs || fail "the program is not running"

  # A second start ends at once, shows nothing, and the first keeps running.
  local start elapsed count
  start=$(date +%s%N)
  schedule_second_start || fail "the second start did not end by itself (status $?)"
  elapsed=$((($(date +%s%N) - start) / 1000000))
  note "the second start ended after $elapsed ms"
  schedule_first_runs || fail "the first instance is gone"
  count=$(e2e_main_windows --onlyvisible | wc -l)
  [ "$count" -eq 1 ] || fail "$count main windows are shown"

  note "capturing one cycle and the start of the next (36 s)"
  sleep 36
  schedule_stop

  python3 "$schedule_here/pcap_echoes.py" "$E2E_DIR/echoes.pcap" >"$E2E_DIR/echoes.txt"
  python3 "$schedule_here/echo_schedule.py" "$E2E_DIR/echoes.txt"
  note "PASS"
}
