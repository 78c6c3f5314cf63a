#!/usr/bin/env bash
# Start-up and memory of the Windows program under Wine (figures under Wine are indicative only:
# Wine is not Windows), inside an isolated network namespace under Xvfb with openbox.
#
#   scripts/bench/startup_windows.sh build/windows/bin/tarvolink.exe [ROUNDS]
#
# Each round starts a Wine session with the program (Wine's own start-up included, as a user's
# first start under Wine): from `wine tarvolink.exe` until its main window is mapped (polled every
# ~20 ms), then the program's resident and proportional memory (VmHWM, VmRSS and Pss from /proc)
# 3 s later; the session is ended after each round. Then as many rounds in Wine's own desktop,
# whose notification area works: from `wine explorer /desktop=... tarvolink.exe` until the main
# window is mapped and until the taskbar shows (Wine shows it with the first icon; the program's
# window has no button there), the icon's globe checked once at the end. Prints one line per
# round and the medians.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/e2e/windows/wine_lib.sh"
wine_begin "$@"
rounds=${2:-5}

e2e_settings 0 0

printf '%s\n' "exe size: $(stat -c %s "$PROGRAM") bytes"
: >"$E2E_DIR/rounds"
for round in $(seq "$rounds"); do
  start=$(date +%s%N)
  wine_start_program
  wait_until --every 0.02 10 main_window_shown || fail "round $round: no window"
  shown=$((($(date +%s%N) - start) / 1000000))
  sleep 3
  # The program's own process: of those named after it (Wine's loader starts it), the largest.
  pid=$(for p in $(wine_program_pids); do
    echo "$(awk '/VmRSS/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0) $p"
  done | sort -n | tail -n 1 | cut -d' ' -f2)
  hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  pss=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup")
  echo "round $round: window after $shown ms; VmHWM $hwm kB, VmRSS $rss kB, Pss $pss kB" |
    tee -a "$E2E_DIR/rounds"
  wineserver -k
  wineserver -w
done
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

: >"$E2E_DIR/desktop-rounds"
for round in $(seq "$rounds"); do
  start=$(date +%s%N)
  (cd "$WORK" && exec wine explorer "/desktop=$DESKTOP_NAME,$DESKTOP_SIZE" "$WORK_PROGRAM") \
    >>"$E2E_DIR/program.log" 2>&1 &
  PROGRAM_PID=$!
  shown="" iconed=""
  # The window and the taskbar's icon, each timed when first seen.
  seen_both() {
    [ -z "$shown" ] && main_window_shown && shown=$((($(date +%s%N) - start) / 1000000))
    [ -z "$iconed" ] && find_taskbar && iconed=$((($(date +%s%N) - start) / 1000000))
    [ -n "$shown" ] && [ -n "$iconed" ]
  }
  wait_until --every 0.02 60 seen_both || fail "desktop round $round: no window or icon"
  wait_until 10 globe_icon || fail "desktop round $round: the icon shows no globe"
  echo "desktop round $round: window after $shown ms, icon after $iconed ms" |
    tee -a "$E2E_DIR/desktop-rounds"
  end_session
done

echo "median: window after $(sed 's/.*after \([0-9]*\) ms.*/\1/' "$E2E_DIR/rounds" | median) ms;" \
  "VmHWM $(sed 's/.*VmHWM \([0-9]*\).*/\1/' "$E2E_DIR/rounds" | median) kB;" \
  "Pss $(sed 's/.*Pss \([0-9]*\).*/\1/' "$E2E_DIR/rounds" | median) kB"
echo "median in Wine's desktop: window after" \
  "$(sed 's/.*window after \([0-9]*\) ms.*/\1/' "$E2E_DIR/desktop-rounds" | median) ms," \
  "icon after $(sed 's/.*icon after \([0-9]*\) ms.*/\1/' "$E2E_DIR/desktop-rounds" | median) ms"
