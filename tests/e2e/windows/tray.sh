#!/usr/bin/env bash
# The Windows program's life in the notification area under Wine, in Wine's own desktop (its
# taskbar's notification area delivers the shell's mouse notifications): the icon and its globe,
# starting hidden, the popup menu closing on a click elsewhere, "&Restore Window" and "&Exit", the
# double click, "close" sending the window to the tray, and a restart of the taskbar
# ("TaskbarCreated"). Each scenario starts the program afresh in a fresh working directory, with
# "Enable fast connection ." off; the whole Wine session runs inside the test's network namespace.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_lib.sh"
wine_begin "$@"
RESTART_HELPER="$(dirname "$PROGRAM")/tvl_taskbar_restart.exe"
[ -f "$RESTART_HELPER" ] || fail "no $RESTART_HELPER"

DESKTOP_NAME=tvl
DESKTOP_SIZE=1000x700

# --- the desktop, its taskbar and the icon --------------------------------------------------------

# Starts the program in a desktop of its own; the desktop closes when the program ends.
start_in_desktop() {
  (cd "$WORK" && exec wine explorer "/desktop=$DESKTOP_NAME,$DESKTOP_SIZE" "$WORK_PROGRAM") \
    >>"$E2E_DIR/program.log" 2>&1 &
  PROGRAM_PID=$!
  DESKTOP=$(e2e_wait_window "$DESKTOP_NAME - Wine desktop" 60) || fail "$1: no Wine desktop"
  wait_until 60 'wine_program_runs' || fail "$1: the program did not start"
}

# fresh_desktop NAME HIDE: a fresh working directory with "hide at startup." stored as HIDE (0 or
# 1) and the notice dismissed, and a new start of the program.
fresh_desktop() {
  WORK="$E2E_DIR/$1"
  mkdir -p "$WORK"
  cp "$WORK_PROGRAM" "$(dirname "$WORK_PROGRAM")/globe.ani" "$WORK/"
  WORK_PROGRAM="$WORK/tarvolink.exe"
  printf ' %s \r\n 0 \r\n1\r\n1\r\n' "$2" >"$WORK/defaults.inf"
  printf 'done\r\n' >"$WORK/showwarning.inf"
  start_in_desktop "$1"
}

# Ends what is left of a scenario's Wine session.
end_session() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wait "${PROGRAM_PID:-}" 2>/dev/null || true
}

# Sets X, Y, WIDTH, HEIGHT to a window's place on the screen (windows inside Wine's desktop are
# nested: xwininfo gives their absolute place).
window_box() {
  local info
  info=$(timeout 5 xwininfo -id "$1" 2>/dev/null) || return 1
  X=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
  Y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
  WIDTH=$(awk '/  Width:/ {print $2}' <<<"$info")
  HEIGHT=$(awk '/  Height:/ {print $2}' <<<"$info")
  [ -n "$X" ] && [ -n "$HEIGHT" ]
}

# Sets TASKBAR_BOX ("WxH+X+Y" on the screen) to the taskbar while it is shown; Wine hides a taskbar
# that has nothing to show.
find_taskbar() {
  local w width
  width=${DESKTOP_SIZE%x*}
  TASKBAR_BOX=""
  for w in $(xdotool search --onlyvisible --class '^explorer\.exe$' 2>/dev/null || true); do
    window_box "$w" || continue
    if [ "$WIDTH" -eq "$width" ] && [ "$HEIGHT" -lt 40 ]; then
      TASKBAR_BOX="${WIDTH}x$HEIGHT+$X+$Y"
      return 0
    fi
  done
  return 1
}

# Looks at the right end of the taskbar, where the notification area is: sets ICON_COUNT, the
# number of icons painted there, ICON_X, ICON_Y, the centre of the rightmost one, and GLOBE, 1 when
# that icon shows the globe's blue sea and green land.
look_at_tray() {
  ICON_COUNT=0 GLOBE=0
  find_taskbar || return 0
  local w h x y
  IFS='x+' read -r w h x y <<<"$TASKBAR_BOX"
  import -window root -crop "80x$h+$((x + w - 80))+$y" -depth 8 "rgb:$E2E_DIR/tray.rgb" 2>/dev/null ||
    return 0
  read -r ICON_COUNT ICON_X ICON_Y GLOBE < <(python3 - "$E2E_DIR/tray.rgb" 80 "$h" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
w, h = int(sys.argv[2]), int(sys.argv[3])
px = lambda x, y: tuple(data[3 * (y * w + x):3 * (y * w + x) + 3])
background = px(0, h // 2)
columns = [x for x in range(w) if any(px(x, y) != background for y in range(2, h - 2))]
# Icons are runs of painted columns with gaps between them.
runs = []
for x in columns:
    if runs and x - runs[-1][1] <= 2:
        runs[-1][1] = x
    else:
        runs.append([x, x])
runs = [r for r in runs if r[1] - r[0] >= 8]
if not runs:
    print(0, 0, 0, 0)
    sys.exit()
left, right = runs[-1]
rows = [y for y in range(h) if any(px(x, y) != background for x in range(left, right + 1))]
top, bottom = min(rows), max(rows)
sea = land = 0
for y in range(top, bottom + 1):
    for x in range(left, right + 1):
        r, g, b = px(x, y)
        sea += b >= 150 and b > r + 60 and b > g + 20
        land += g >= 100 and g > r + 40 and g > b + 10
print(len(runs), (left + right) // 2, (top + bottom) // 2, int(sea >= 20 and land >= 8))
PY
  )
  ICON_X=$((x + w - 80 + ICON_X))
  ICON_Y=$((y + ICON_Y))
}

one_icon() { look_at_tray && [ "$ICON_COUNT" -eq 1 ]; }
no_icon() { look_at_tray && [ "$ICON_COUNT" -eq 0 ]; }
globe_icon() { one_icon && [ "$GLOBE" -eq 1 ]; }
wait_globe_icon() {
  wait_until 60 globe_icon || fail "$1: $ICON_COUNT icons, globe $GLOBE, instead of one icon with the globe"
}
# The icon stays one for a while: nothing adds a second one late.
still_one_icon() {
  sleep 1
  one_icon || fail "$1: $ICON_COUNT icons instead of one"
}

# Runs the helper that stands for a new taskbar or the session's end in the program's desktop
# (windows and the tray of another desktop are out of its reach), waits for it to end and returns
# its result.
taskbar_restart() {
  local dir="$E2E_DIR/helper"
  mkdir -p "$dir"
  rm -f "$dir/taskbar_restart.txt"
  (cd "$dir" && wine explorer "/desktop=$DESKTOP_NAME,$DESKTOP_SIZE" "$RESTART_HELPER" "$1") \
    >>"$E2E_DIR/helper.log" 2>&1
  wait_until 10 '[ -s "$dir/taskbar_restart.txt" ]' || fail "the helper ($1) left no result"
  return "$(tr -d '\r\n' <"$dir/taskbar_restart.txt")"
}

# --- the program's windows ---------------------------------------------------------------------

hidden() { ! main_window_shown; }
# The main window on the screen in its normal state: all of its client area is there (Wine draws
# the frame inside its desktop, and a minimized window is a short bar).
main_window_normal() {
  local w
  w=$(xdotool search --onlyvisible --name "^Tarvolink \\(including cellphones\\)\$" 2>/dev/null |
    head -n 1) || return 1
  [ -n "$w" ] || return 1
  window_box "$w" || return 1
  MAIN_WINDOW=$w
  [ "$WIDTH" -ge 484 ] && [ "$HEIGHT" -ge 423 ]
}

# Popup menus: windows of the program without a caption.
popup_menus() {
  local w
  for w in $(xdotool search --onlyvisible --class '^tarvolink\.exe$' 2>/dev/null || true); do
    [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] && echo "$w"
  done
  return 0
}
menu_open() { [ "$(popup_menus | wc -l)" -ge 1 ]; }

# A right click on the icon opens one menu: a separator, "&Restore Window", "&Exit".
open_menu() {
  look_at_tray
  [ "$ICON_COUNT" -eq 1 ] || fail "$1: $ICON_COUNT icons instead of one"
  xdotool mousemove --sync "$ICON_X" "$ICON_Y" click 3
  wait_until 10 menu_open || fail "$1: a right click on the icon opened no menu"
  [ "$(popup_menus | wc -l)" -eq 1 ] || fail "$1: more than one menu is open"
  MENU=$(popup_menus)
  window_box "$MENU" || fail "$1: the menu went away"
  MENU_X=$X MENU_Y=$Y MENU_HEIGHT=$HEIGHT
  # Two entries of about 18 pixels and a separator slot.
  [ "$HEIGHT" -ge 40 ] && [ "$HEIGHT" -le 70 ] || fail "$1: the menu is $HEIGHT pixels high"
}
# Entries counted from the bottom of the menu: "&Exit" is the last, "&Restore Window" above it.
choose_exit() { xdotool mousemove --sync $((MENU_X + 30)) $((MENU_Y + MENU_HEIGHT - 12)) click 1; }
choose_restore() { xdotool mousemove --sync $((MENU_X + 30)) $((MENU_Y + MENU_HEIGHT - 30)) click 1; }

# Clicks "close" on the main window: at (200, 348) of its client area, inside Wine's frame.
press_close() {
  main_window_normal || fail "$1: no main window to press close on"
  local border=$(((WIDTH - 484) / 2))
  xdotool mousemove --sync $((X + border + 200)) $((Y + HEIGHT - 423 - border + 348)) click 1
}

expect_program_end() {
  wait_until 10 '! wine_program_runs' || fail "$1: the program is still running"
  # The desktop goes with the program: the icon went with it at the latest.
  wait_until 10 no_icon || fail "$1: the icon outlived the program"
  end_session
}

# --- scenarios ---------------------------------------------------------------------------------

scenario_hidden_start() {
  local s=hidden_start
  note "$s"
  fresh_desktop $s 1
  wait_globe_icon $s
  still_one_icon $s
  hidden || fail "$s: the main window is shown"

  # The menu closes when the user clicks elsewhere, and nothing else happens.
  open_menu $s
  xdotool mousemove --sync $((ICON_X - 500)) $((ICON_Y - 300)) click 1
  wait_until 10 '! menu_open' || fail "$s: a click elsewhere left the menu open"
  hidden || fail "$s: closing the menu showed the window"

  # "&Restore Window": the window comes back in its normal state, the icon stays.
  open_menu $s
  choose_restore
  wait_until 10 main_window_normal || fail "$s: \"&Restore Window\" did not show the window"
  still_one_icon "$s (restored)"
  # Again while the window is shown: nothing changes.
  open_menu $s
  choose_restore
  wait_until 10 '! menu_open' || fail "$s: the menu stayed open"
  main_window_normal || fail "$s: the window left after a second \"&Restore Window\""
  still_one_icon "$s (restored twice)"

  # "close" stores the options and sends the window to the tray, with no second icon.
  rm -f "$WORK/defaults.inf"
  press_close $s
  wait_until 10 hidden || fail "$s: \"close\" left the window shown"
  wait_until 10 '[ -f "$WORK/defaults.inf" ]' || fail "$s: \"close\" wrote no defaults.inf"
  printf ' 1 \r\n 0 \r\n1\r\n1\r\n' | cmp -s - "$WORK/defaults.inf" ||
    fail "$s: close wrote: $(od -An -c "$WORK/defaults.inf")"
  still_one_icon "$s (closed)"

  # "&Exit" takes the icon away and ends the program.
  open_menu $s
  choose_exit
  expect_program_end "$s (Exit)"
}

scenario_double_click_and_taskbar_restart() {
  local s=shown_start
  note "$s"
  fresh_desktop $s 0
  wait_until 60 main_window_normal || fail "$s: the main window did not show"
  wait_globe_icon $s

  # A left double click brings the window back and takes the icon away.
  press_close $s
  wait_until 10 hidden || fail "$s: \"close\" left the window shown"
  still_one_icon "$s (closed)"
  xdotool mousemove --sync "$ICON_X" "$ICON_Y" click --repeat 2 --delay 80 1
  wait_until 10 main_window_normal || fail "$s: the double click did not show the window"
  wait_until 10 no_icon || fail "$s: the double click left $ICON_COUNT icons"

  # A new taskbar adds no icon that the program did not have.
  taskbar_restart announce || fail "$s: the announcement was not sent"
  sleep 2
  no_icon || fail "$s: a new taskbar brought an icon the program did not have"

  # "close" brings the icon back.
  press_close $s
  wait_until 10 hidden || fail "$s: \"close\" left the window shown"
  wait_until 10 one_icon || fail "$s: after \"close\", $ICON_COUNT icons instead of one"
  wait_globe_icon "$s (closed)"

  # An announcement while the icon is there adds no second one.
  taskbar_restart announce || fail "$s: the announcement was not sent"
  sleep 2
  still_one_icon "$s (announced)"

  # The taskbar starts anew without the icon: the program adds it again, with its globe.
  taskbar_restart forget || fail "$s: the program had no icon to lose"
  wait_until 10 no_icon || fail "$s: the icon stayed"
  taskbar_restart announce || fail "$s: the announcement was not sent"
  wait_globe_icon "$s (taskbar restarted)"
  still_one_icon "$s (taskbar restarted)"
  hidden || fail "$s: the taskbar's restart showed the window"

  open_menu $s
  choose_exit
  expect_program_end "$s (Exit)"
}

# The end of the session unloads the window as a close does: the icon is gone before the process.
scenario_session_end() {
  local s=session_end
  note "$s"
  fresh_desktop $s 1
  wait_globe_icon $s
  taskbar_restart end-session ||
    fail "$s: the icon was still there once the program had handled the end of the session"
  expect_program_end $s
}

# TVL_TRAY_SCENARIOS picks some of them by name.
for scenario in ${TVL_TRAY_SCENARIOS:-session_end hidden_start double_click_and_taskbar_restart}; do
  "scenario_$scenario"
done
note "PASS"
