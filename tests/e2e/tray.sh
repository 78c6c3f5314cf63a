#!/usr/bin/env bash
# The program's life in the notification area, against a real XEmbed tray host (trayer) under a
# window manager: the scenarios shared with Windows (tray_scenarios.bash: the icon and its picture,
# starting hidden, the popup menu and its entries, "close", the double click), minimizing from
# outside, a restart of the tray host, the end of the session, and a damaged globe.ani. Each scenario starts the program afresh in a fresh working directory.
# Runs inside its own network namespace; "Enable fast connection ." stays off throughout.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/tray_scenarios.bash"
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

# --- what the shared scenarios do here ----------------------------------------------------------

tray_start() { fresh_start "$@"; }
wait_icon_shown() {
  wait_until 10 one_icon || fail "$1: $(icon_count) icons instead of one"
  wait_icon_painted "$1"
}
main_window_normal() {
  local w
  w=$(e2e_main_windows --onlyvisible | head -n 1)
  [ -n "$w" ] && ! xprop -id "$w" WM_STATE 2>/dev/null | grep -q Iconic
}
# The menu begins with its separator line; Escape closes it.
menu_dismiss() {
  open_menu "$1"
  check_menu_layout
  xdotool key Escape
  wait_until 3 '[ -z "$(popup_menus)" ]' || fail "$1: Escape did not close the menu"
}
# Entries are chosen by the keyboard: "&Restore Window" by its accelerator letter; "&Exit" in turn
# by two Downs and Return (the first lands on "&Restore Window") and by its letter.
menu_restore() {
  open_menu "$1"
  xdotool key r
  wait_until 3 '[ -z "$(popup_menus)" ]' || fail "$1: the menu stayed open"
}
MENU_EXITS=0
menu_exit() {
  open_menu "$1"
  MENU_EXITS=$((MENU_EXITS + 1))
  if [ $((MENU_EXITS % 2)) -eq 1 ]; then xdotool key Down Down Return; else xdotool key e; fi
}
double_click_icon() {
  locate_icon "$1"
  xdotool mousemove --sync "$ICON_X" "$ICON_Y" click --repeat 2 --delay 80 1
}
press_close_button() { press_close "$(e2e_wait_window "$E2E_CAPTION")"; }
# The window is back on the taskbar.
after_restore() {
  local w
  w=$(e2e_wait_window "$E2E_CAPTION")
  xprop -id "$w" _NET_WM_STATE | grep -q SKIP_TASKBAR && fail "$1: no taskbar entry after restoring"
  return 0
}
expect_exit() {
  wait_until 3 no_icon || fail "$1: \"&Exit\" left the icon in the tray"
  expect_end "$1"
  main_window_shown && fail "$1: the window outlived Exit"
  return 0
}

# --- scenarios of this platform ----------------------------------------------------------------

e2e_start_tray
TRAYER_BG=$(e2e_pixel 1023 31)
note "tray background $TRAYER_BG"

# Minimizing from outside takes the window to the tray.
scenario_minimize() {
  local s=minimize
  note "$s"
  fresh_start $s 0
  local w
  w=$(e2e_wait_window "$E2E_CAPTION") || fail "$s: the main window did not show"
  wait_icon_shown $s
  xdotool windowminimize "$w"
  wait_until 5 hidden || fail "$s: minimizing left the window shown"
  still_true_after 0.5 one_icon || fail "$s: after minimizing, $(icon_count) icons instead of one"
  stop_program
}

scenario_tray_host_restart() {
  local s=tray_restart
  note "$s"
  fresh_start $s 1
  wait_until 10 one_icon || fail "$s: $(icon_count) icons instead of one"
  wait_icon_painted $s

  kill "$TRAYER_PID"
  wait "$TRAYER_PID" 2>/dev/null || true
  wait_until 3 no_icon || fail "$s: the icon stayed embedded after the tray host ended"
  # Without a notification area the window may not stay out of reach: it comes back minimized,
  # with its taskbar entry.
  local w=""
  wait_until 5 'w=$(e2e_main_windows | head -n 1); [ -n "$w" ] && [ "$(window_state "$w")" = Iconic ]' ||
    fail "$s: with the tray host gone the window is not on the taskbar"
  xprop -id "$w" _NET_WM_STATE | grep -q SKIP_TASKBAR && fail "$s: the window has no taskbar entry"

  e2e_start_tray
  wait_until 10 one_icon || fail "$s: the icon did not come back with the tray host"
  wait_icon_painted $s
  # Still minimized, it goes back to the tray: off the taskbar, no longer iconic.
  wait_until 5 "not_iconic $w" ||
    fail "$s: the window stayed on the taskbar with the tray host back"
  hidden || fail "$s: the window is shown"
  still_true_after 0.5 one_icon || fail "$s: $(icon_count) icons instead of one"
  stop_program
}

scenario_session_end() {
  local s=session_end
  note "$s"
  fresh_start $s 1
  wait_until 10 one_icon || fail "$s: $(icon_count) icons instead of one"
  wait_icon_painted $s
  kill -TERM "$PID"
  wait_until 3 no_icon || fail "$s: the icon stayed after SIGTERM"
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
  wait_until 10 one_icon || fail "$s: $(icon_count) icons instead of one"
  wait_icon_painted $s
  hidden || fail "$s: the main window is shown"
  stop_program
  wait_until 3 no_icon || fail "$s: the icon stayed after the program ended"
  PROGRAM=$saved
}

tray_scenario_hidden_start
tray_scenario_double_click
scenario_minimize
scenario_tray_host_restart
scenario_session_end
scenario_damaged_globe
note "PASS"
