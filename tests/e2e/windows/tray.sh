#!/usr/bin/env bash
# The Windows program's life in the notification area under Wine, in Wine's own desktop (its
# taskbar's notification area delivers the shell's mouse notifications): the scenarios shared with
# Linux (../tray_scenarios.bash: the icon, starting hidden, the menu, "&Restore Window", "&Exit",
# the double click, "close"), the icon's globe, the menu closing on a click elsewhere, a restart of
# the taskbar ("TaskbarCreated") and the end of the session; tray_keys_and_ends.sh runs the menu's
# keys, a damaged globe and taskkill. Each scenario starts the program afresh in a fresh working
# directory, with "Enable fast connection ." off; the whole Wine session runs inside the test's
# network namespace.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_lib.sh"
source "$here/../tray_scenarios.bash"
wine_begin "$@"
RESTART_HELPER="$(dirname "$PROGRAM")/tvl_taskbar_restart.exe"
[ -f "$RESTART_HELPER" ] || fail "no $RESTART_HELPER"

# --- starts and looks ----------------------------------------------------------------------

tray_start() {
  WORK="$E2E_DIR/$1"
  mkdir -p "$WORK"
  cp "$WORK_PROGRAM" "$(dirname "$WORK_PROGRAM")/globe.ani" "$WORK/"
  WORK_PROGRAM="$WORK/tarvolink.exe"
  e2e_settings "$2" 0
  start_in_desktop "$1"
}

# The icon shows the globe of globe.ani over the window's icon.
wait_icon_shown() {
  wait_until 60 globe_icon || fail "$1: $ICON_COUNT icons, globe $GLOBE, instead of one icon with the globe"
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

# The main window on the screen in its normal state: all of its client area is there (Wine draws
# the frame inside its desktop, and a minimized window is a short bar).
main_window_normal() {
  local w
  w=$(e2e_main_windows --onlyvisible | head -n 1)
  [ -n "$w" ] || return 1
  window_box "$w" || return 1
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
  { [ "$HEIGHT" -ge 40 ] && [ "$HEIGHT" -le 70 ]; } || fail "$1: the menu is $HEIGHT pixels high"
}
# Entries are clicked, counted from the bottom of the menu: "&Exit" is the last, "&Restore Window"
# above it.
menu_restore() {
  open_menu "$1"
  xdotool mousemove --sync $((MENU_X + 30)) $((MENU_Y + MENU_HEIGHT - 30)) click 1
  wait_until 10 '! menu_open' || fail "$1: the menu stayed open"
}
menu_exit() {
  open_menu "$1"
  xdotool mousemove --sync $((MENU_X + 30)) $((MENU_Y + MENU_HEIGHT - 12)) click 1
}
# The menu closes when the user clicks elsewhere (the program made its window the foreground
# one before it opened the menu), and nothing else happens.
menu_dismiss() {
  open_menu "$1"
  xdotool mousemove --sync $((ICON_X - 500)) $((ICON_Y - 300)) click 1
  wait_until 10 '! menu_open' || fail "$1: a click elsewhere left the menu open"
}
double_click_icon() {
  look_at_tray
  xdotool mousemove --sync "$ICON_X" "$ICON_Y" click --repeat 2 --delay 80 1
}
# Wine's taskbar shows no button for a window with an owner, which the program's main window has
# (on Windows its taskbar entry is the window's WS_EX_APPWINDOW style, which the toolkit's tests
# check).
after_restore() { :; }

# Clicks "close" (Command2) on the main window: its centre in the client area, inside Wine's frame.
press_close_button() {
  main_window_normal || fail "$1: no main window to press close on"
  local border=$(((WIDTH - 484) / 2)) cx cy
  read -r cx cy < <(e2e_control_centre Command2)
  xdotool mousemove --sync $((X + border + cx)) $((Y + HEIGHT - 423 - border + cy)) click 1
}

expect_exit() {
  wait_until 10 '! wine_program_runs' || fail "$1: the program is still running"
  # The desktop goes with the program: the icon went with it at the latest.
  wait_until 10 no_icon || fail "$1: the icon outlived the program"
  end_session
}

# --- scenarios of this platform --------------------------------------------------------------

# A new taskbar: the program adds its icon again when it had one, and only then. The program runs
# from a folder whose name has letters outside the ANSI code page: the globe loads all the same.
scenario_taskbar_restart() {
  local s=taskbar_restart
  note "$s"
  tray_start "$s/Łódź Apps" 1
  wait_icon_shown $s
  # An announcement while the icon is there adds no second one.
  taskbar_restart announce || fail "$s: the announcement was not sent"
  tray_still_one_icon "$s (announced)"
  # The taskbar starts anew without the icon: the program adds it again, with its globe.
  taskbar_restart forget || fail "$s: the program had no icon to lose"
  wait_until 10 no_icon || fail "$s: the icon stayed"
  taskbar_restart announce || fail "$s: the announcement was not sent"
  wait_icon_shown "$s (taskbar restarted)"
  tray_still_one_icon "$s (taskbar restarted)"
  main_window_shown && fail "$s: the taskbar's restart showed the window"
  # Without an icon (after the double click) a new taskbar brings none.
  double_click_icon $s
  wait_until 10 main_window_normal || fail "$s: the double click did not show the window"
  wait_until 10 no_icon || fail "$s: the double click left the icon"
  taskbar_restart announce || fail "$s: the announcement was not sent"
  still_true_after 2 no_icon || fail "$s: a new taskbar brought an icon the program did not have"
  end_session
}

# The end of the session unloads the window as a close does: the icon is gone before the process.
scenario_session_end() {
  local s=session_end
  note "$s"
  tray_start $s 1
  wait_icon_shown $s
  taskbar_restart end-session ||
    fail "$s: the icon was still there once the program had handled the end of the session"
  expect_exit $s
}

# The menu's keys after a right click on the icon, with the window in the tray and shown: "r"
# restores the window, "e" ends the program.
scenario_menu_keys() {
  local s=menu_keys
  note "$s"
  tray_start $s 1
  wait_icon_shown $s
  open_menu "$s (in the tray)"
  xdotool key r
  wait_until 10 main_window_normal || fail "$s: \"r\" in the menu did not restore the window"
  wait_until 10 '! menu_open' || fail "$s: \"r\" left the menu open"
  open_menu "$s (restored)"
  xdotool key e
  wait_until 10 '! wine_program_runs' || fail "$s: \"e\" in the menu of a restored window did not end the program"
  end_session
  # Started shown.
  tray_start ${s}_shown 0
  wait_until 60 main_window_normal || fail "$s: the main window did not show"
  wait_icon_shown ${s}_shown
  open_menu "$s (started shown)"
  xdotool key e
  wait_until 10 '! wine_program_runs' || fail "$s: \"e\" in the menu of a shown window did not end the program"
  end_session
}

# A damaged globe.ani (its first 1000 bytes) is a globe that cannot be loaded: the program runs
# on with the window's own icon in the tray.
scenario_damaged_globe() {
  local s=damaged_globe whole=$WORK_PROGRAM
  note "$s"
  WORK="$E2E_DIR/$s"
  mkdir -p "$WORK"
  cp "$whole" "$WORK/"
  head -c 1000 "$(dirname "$whole")/globe.ani" >"$WORK/globe.ani"
  WORK_PROGRAM="$WORK/tarvolink.exe"
  printf ' 1 \r\n 0 \r\n1\r\n1\r\n' >"$WORK/defaults.inf"
  printf 'done\r\n' >"$WORK/showwarning.inf"
  start_in_desktop $s
  wait_until 60 one_icon || fail "$s: $ICON_COUNT icons instead of one"
  [ "$GLOBE" -eq 0 ] || fail "$s: the icon shows a globe"
  sleep 2
  wine_program_runs || fail "$s: the program ended"
  menu_exit $s
  expect_exit "$s (Exit)"
  # The next scenarios start from the whole globe.
  WORK_PROGRAM=$whole
}

# "taskkill /im tarvolink.exe" (without /f) closes every top-level window of the program, the hidden
# ones among them: the program ends as "&Exit" ends it, whether its window is in the tray or shown.
scenario_taskkill() {
  local s hide
  for hide in 1 0; do
    s=taskkill_$hide
    note "$s"
    tray_start "$s" "$hide"
    wait_icon_shown "$s"
    # Run in the program's desktop: windows of another desktop are out of its reach.
    (cd "$E2E_DIR" && wine explorer "/desktop=$DESKTOP_NAME,$DESKTOP_SIZE" taskkill /im tarvolink.exe) \
      >"$E2E_DIR/taskkill.log" 2>&1 || true
    wait_until 10 '! wine_program_runs' ||
      fail "$s: taskkill left the program running: $(tr -d '\r' <"$E2E_DIR/taskkill.log")"
    end_session
  done
}

# TVL_TRAY_SCENARIOS picks some of them by name.
for scenario in ${TVL_TRAY_SCENARIOS:-tray_scenario_hidden_start tray_scenario_double_click scenario_taskbar_restart scenario_session_end}; do
  "$scenario"
done
note "PASS"
