#!/usr/bin/env bash
# The program's life in the notification area, against a real XEmbed tray host (trayer) under a
# window manager: the icon and its picture, starting hidden, the popup menu and its entries,
# minimizing and "close", the double click, a restart of the tray host, the end of the session,
# and a damaged globe.ani. Each scenario starts the program afresh in a fresh working directory.
# Runs inside its own network namespace; "Enable fast connection ." stays off throughout.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_begin "$@"

# --- looking at the screen ----------------------------------------------------------------------

# The menu has a separator, then two entries: its first painted row inside the frame is a line
# across it, above any text.
check_menu_layout() {
  eval "$(xdotool getwindowgeometry --shell "$MENU")"
  note "menu ${WIDTH}x$HEIGHT"
  # Two entries alone are about 44 px high; the separator adds its own slot.
  { [ "$HEIGHT" -ge 46 ] && [ "$HEIGHT" -le 80 ]; } || fail "menu height $HEIGHT"
  sleep 0.3
  import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" "$E2E_DIR/menu.png" 2>/dev/null
  python3 - "$E2E_DIR/menu.png" <<'PY' || fail "the menu does not begin with a separator line"
import subprocess, sys
out = subprocess.run(["convert", sys.argv[1], "-depth", "8", "txt:-"], capture_output=True,
                     text=True, check=True).stdout.splitlines()[1:]
w = h = 0
px = {}
for line in out:
    pos, rest = line.split(":", 1)
    x, y = map(int, pos.split(","))
    px[x, y] = rest.split()[0]
    w, h = max(w, x + 1), max(h, y + 1)
# The menu's background: the most common colour inside the frame.
from collections import Counter
inside = Counter(px[x, y] for x in range(2, w - 2) for y in range(2, h - 2))
background = inside.most_common(1)[0][0]
middle = range(w // 5, w - w // 5)
for y in range(1, h - 1):
    row = [px[x, y] for x in middle]
    painted = [c for c in row if c != background]
    if not painted:
        continue
    # The first painted row must be a line: the same colour all across the middle of the menu.
    if len(painted) == len(row) and len(set(row)) == 1:
        print(f"-- separator line at row {y} of {h}")
        sys.exit(0)
    print(f"-- first painted row {y} of {h} is not a line", file=sys.stderr)
    sys.exit(1)
sys.exit(1)
PY
}

# --- scenarios ---------------------------------------------------------------------------------

e2e_start_tray
TRAYER_BG=$(e2e_pixel 1023 31)
note "tray background $TRAYER_BG"

scenario_hidden_start_and_menu() {
  local s=hidden_start
  note "$s"
  fresh_start $s 1
  wait_for one_icon 100 || fail "$s: $(icon_count) icons instead of one"
  wait_icon_painted $s
  sleep 1
  hidden || fail "$s: the main window is shown"
  one_icon || fail "$s: $(icon_count) icons instead of one"

  open_menu $s
  check_menu_layout
  xdotool key Escape
  wait_for menu_closed 30 || fail "$s: Escape did not close the menu"
  hidden || fail "$s: closing the menu showed the window"

  # "&Restore Window" by its accelerator letter.
  open_menu $s
  xdotool key r
  wait_for main_window_shown 50 || fail "$s: \"&Restore Window\" did not show the window"
  one_icon || fail "$s: after restoring, $(icon_count) icons instead of one"
  local w
  w=$(e2e_wait_window "$E2E_CAPTION")
  xprop -id "$w" _NET_WM_STATE | grep -q SKIP_TASKBAR && fail "$s: no taskbar entry after restoring"

  # "&Exit" by the keyboard: the first Down lands on "&Restore Window", the second on "&Exit".
  open_menu $s
  xdotool key Down Down Return
  wait_for no_icon 30 || fail "$s: \"&Exit\" left the icon in the tray"
  expect_end "$s (Exit)"
  main_window_shown && fail "$s: the window outlived Exit"
  return 0
}

scenario_minimize_close_double_click() {
  local s=shown_start
  note "$s"
  fresh_start $s 0
  local w
  w=$(e2e_wait_window "$E2E_CAPTION") || fail "$s: the main window did not show"
  wait_for one_icon 100 || fail "$s: $(icon_count) icons instead of one"
  wait_icon_painted $s

  # Minimizing from outside takes the window to the tray.
  xdotool windowminimize "$w"
  wait_for hidden 50 || fail "$s: minimizing left the window shown"
  sleep 0.5
  one_icon || fail "$s: after minimizing, $(icon_count) icons instead of one"

  # A left double click brings it back and takes the icon away.
  locate_icon $s
  xdotool mousemove --sync "$ICON_X" "$ICON_Y" click --repeat 2 --delay 80 1
  wait_for main_window_shown 50 || fail "$s: the double click did not show the window"
  wait_for no_icon 30 || fail "$s: the double click left $(icon_count) icons"

  # "close" saves the options and takes the window to the tray: the icon is back, once.
  w=$(e2e_wait_window "$E2E_CAPTION")
  rm -f "$WORK/defaults.inf"
  press_close "$w"
  wait_for hidden 50 || fail "$s: \"close\" left the window shown"
  wait_for one_icon 50 || fail "$s: after \"close\", $(icon_count) icons instead of one"
  sleep 0.5
  one_icon || fail "$s: after \"close\", $(icon_count) icons instead of one"
  [ -f "$WORK/defaults.inf" ] || fail "$s: \"close\" wrote no defaults.inf"
  local size
  size=$(stat -c %s "$WORK/defaults.inf")
  [ "$size" -eq 16 ] || fail "$s: defaults.inf has $size bytes"

  # "&Exit" by its accelerator letter.
  open_menu $s
  xdotool key e
  wait_for no_icon 30 || fail "$s: \"&Exit\" left the icon in the tray"
  expect_end "$s (Exit)"
}

scenario_tray_host_restart() {
  local s=tray_restart
  note "$s"
  fresh_start $s 1
  wait_for one_icon 100 || fail "$s: $(icon_count) icons instead of one"
  wait_icon_painted $s

  kill "$TRAYER_PID"
  wait "$TRAYER_PID" 2>/dev/null || true
  wait_for no_icon 30 || fail "$s: the icon stayed embedded after the tray host ended"
  # Without a notification area the window may not stay out of reach: it comes back minimized,
  # with its taskbar entry.
  local w state=""
  for _ in $(seq 50); do
    w=$(e2e_main_windows | head -n 1 || true)
    [ -n "$w" ] && state=$(xprop -id "$w" WM_STATE 2>/dev/null | awk '/window state:/ {print $3}')
    [ "$state" = Iconic ] && break
    sleep 0.1
  done
  [ "$state" = Iconic ] || fail "$s: with the tray host gone the window is not on the taskbar"
  xprop -id "$w" _NET_WM_STATE | grep -q SKIP_TASKBAR && fail "$s: the window has no taskbar entry"

  e2e_start_tray
  wait_for one_icon 100 || fail "$s: the icon did not come back with the tray host"
  wait_icon_painted $s
  # Still minimized, it goes back to the tray: off the taskbar, no longer iconic.
  wait_for "not_iconic $w" 50 ||
    fail "$s: the window stayed on the taskbar with the tray host back"
  hidden || fail "$s: the window is shown"
  sleep 0.5
  one_icon || fail "$s: $(icon_count) icons instead of one"
  stop_program
}

scenario_session_end() {
  local s=session_end
  note "$s"
  fresh_start $s 1
  wait_for one_icon 100 || fail "$s: $(icon_count) icons instead of one"
  wait_icon_painted $s
  kill -TERM "$PID"
  wait_for no_icon 30 || fail "$s: the icon stayed after SIGTERM"
  expect_end $s
}

scenario_damaged_globe() {
  local s=damaged_globe
  note "$s"
  local saved=$PROGRAM dir="$E2E_DIR/damaged"
  mkdir -p "$dir"
  cp "$PROGRAM" "$dir/tarvolink"
  head -c 4096 /dev/urandom >"$dir/globe.ani"
  printf 'RIFF\xff\xff\xff\x7fACONanih\xff\xff\xff\xff' | cat - "$dir/globe.ani" >"$dir/globe2"
  mv "$dir/globe2" "$dir/globe.ani"
  PROGRAM="$dir/tarvolink"
  fresh_start $s 1
  wait_for one_icon 100 || fail "$s: $(icon_count) icons instead of one"
  wait_icon_painted $s
  hidden || fail "$s: the main window is shown"
  stop_program
  wait_for no_icon 30 || fail "$s: the icon stayed after the program ended"
  PROGRAM=$saved
}

scenario_hidden_start_and_menu
scenario_minimize_close_double_click
scenario_tray_host_restart
scenario_session_end
scenario_damaged_globe
note "PASS"
