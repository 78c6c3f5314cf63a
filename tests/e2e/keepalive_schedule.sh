#!/usr/bin/env bash
# The echo schedule of keepalive_schedule.bash on Linux. Runs inside its own network namespace.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/keepalive_schedule.bash"
e2e_begin "$@"

schedule_start() { e2e_start_program; }
schedule_second_start() { (cd "$WORK" && timeout 10 "$PROGRAM"); }
schedule_first_runs() {
  FIRST=${FIRST:-$(e2e_program_pid)}
  [ -n "$FIRST" ] && kill -0 "$FIRST" 2>/dev/null
}
schedule_stop() {
  kill "$FIRST"
  wait_until 5 '! kill -0 "$FIRST" 2>/dev/null' || fail "the program did not end"
}

keepalive_schedule_scenario
