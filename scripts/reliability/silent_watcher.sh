#!/usr/bin/env bash
# Time to the main window beside a status notifier watcher that never answers.
#   scripts/reliability/silent_watcher.sh PROGRAM [STARTS]
# Starts the program STARTS times (5) in each of two desktops on one session bus with an X11 tray
# (trayer): with no watcher at all, and with a watcher that owns org.kde.StatusNotifierWatcher but
# never answers a call (watcher_stub.py silent: it takes the name and then reads nothing). Each start is timed from
# the program's start until its main window is viewable (looked at every 20 ms), then the program
# is ended. Prints every time and the median of each desktop, in ms, and whether an icon was
# embedded in the X11 tray 5 s after the window came. "Enable fast connection ." stays off; runs in
# its own network namespace.
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../tests/e2e/lib.sh
source "$here/../../tests/e2e/lib.sh"
e2e_begin_session "$@"
starts=${2:-5}

now_ms() { echo $(($(date +%s%N) / 1000000)); }
watcher_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null |
    grep -q 'boolean true'
}

# A watcher that takes the name and never answers (watcher_stub.py silent).
start_silent_watcher() {
  /usr/bin/python3 "$here/watcher_stub.py" silent >"$E2E_DIR/stub.log" 2>&1 &
  E2E_PIDS+=("$!")
  wait_until 10 watcher_owned || fail "the silent watcher did not take the name"
}

# Starts the program once; prints the time to its window in ms.
time_to_window() {
  local start end pid
  e2e_settings 0 0
  start=$(now_ms)
  e2e_start_program
  wait_until --every 0.02 60 main_window_shown || fail "no main window within 60 s"
  end=$(now_ms)
  echo $((end - start))
  pid=$(e2e_program_pid)
  if wait_until 5 '[ -n "$(e2e_tray_icons)" ]'; then note "icon embedded" >&2; else note "no icon embedded" >&2; fi
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  wait "$PROGRAM_PID" 2>/dev/null || true
  e2e_wait_program_gone || fail "the program did not end"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

e2e_start_tray
for desktop in no_watcher silent_watcher; do
  [ "$desktop" = silent_watcher ] && start_silent_watcher
  times=()
  for ((i = 1; i <= starts; i++)); do
    times+=("$(time_to_window)")
    note "$desktop start $i: ${times[-1]} ms"
  done
  note "$desktop: median $(printf '%s\n' "${times[@]}" | median) ms of ${times[*]}"
done
note "done"
