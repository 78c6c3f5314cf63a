#!/usr/bin/env bash
# The echo schedule of ../keepalive_schedule.bash for the Windows program under Wine (the echo
# requests are sent by Wine's winedevice); the whole Wine session runs inside the test's network
# namespace.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_lib.sh"
source "$here/../keepalive_schedule.bash"
wine_begin "$@"

schedule_start() { wine_start_program; }
schedule_second_start() { (cd "$WORK" && timeout 20 wine "$WORK_PROGRAM"); }
schedule_first_runs() { wine_program_runs; }
schedule_stop() {
  wineserver -k
  wait_until 5 '! wine_program_runs' || fail "the program did not end"
}

keepalive_schedule_scenario
