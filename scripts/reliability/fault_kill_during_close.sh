#!/usr/bin/env bash
# Fault: the program is killed (SIGKILL) at random moments around "close" (which saves the
# options), again and again: each round starts the program over an old settings file, starts a
# click on "close" and kills the program 0-40 ms after the click was started (a random delay, so
# the kill falls before, during or after the write), then checks the file.
# The old file differs from what "close" writes only in the two values that are read and ignored,
# so both contents are 16 bytes and can be told apart.
# Expected: after every kill "defaults.inf" is complete: exactly the old or exactly the new 16
# bytes. Rounds: $TVL_KILL_ROUNDS (default 40). Left-over temporary files of a write that was cut
# off are counted and reported.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fault_lib.sh"
fault_begin "$@"
rounds=${TVL_KILL_ROUNDS:-40}
old=$' 0 \r\n 0 \r\n2\r\n2\r\n'
new=$' 0 \r\n 0 \r\n1\r\n1\r\n'
printf 'done\r\n' >"$WORK/showwarning.inf"
e2e_start_tray

olds=0 news=0
for round in $(seq "$rounds"); do
  printf '%s' "$old" >"$WORK/defaults.inf"
  e2e_start_program
  window=$(e2e_wait_window "$E2E_CAPTION") || fail "round $round: the main window did not show"
  pid=$(e2e_program_pid)
  sleep 0.2
  delay=$(printf '0.%03d' $((RANDOM % 41)))
  fault_click_close "$window" 2>/dev/null &
  click=$!
  sleep "$delay"
  kill -9 "$pid"
  wait "$click" 2>/dev/null || true
  wait "$PROGRAM_PID" 2>/dev/null || true
  content=$(cat "$WORK/defaults.inf"; printf x)
  content=${content%x}
  if [ "$content" = "$old" ]; then
    olds=$((olds + 1))
  elif [ "$content" = "$new" ]; then
    news=$((news + 1))
  else
    fail "round $round (kill ${delay}s after the click): defaults.inf is $(od -c "$WORK/defaults.inf" | head -n 3)"
  fi
  # The next round needs the instance lock free again.
  e2e_wait_program_gone || true
done
leftovers=$(find "$WORK" -maxdepth 1 -name '.defaults.inf.*' | wc -l)
note "$rounds kills: old content $olds times, new content $news times, never anything else; $leftovers temporary files left over"
note "PASS"
