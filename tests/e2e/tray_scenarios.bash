# The program's life in the notification area, told once for every platform: tray.sh on Linux and
# windows/tray.sh under Wine source this file and run these scenarios. What differs between the
# platforms - how the program is started, how the icon is seen and clicked, how a menu entry is
# chosen - the sourcing script defines:
#   tray_start NAME HIDE     a fresh start in a fresh working directory WORK, with "hide at
#                            startup." stored as HIDE (0 or 1) and the notice dismissed
#   one_icon, no_icon        exactly one icon in the tray / none
#   wait_icon_shown NAME     one icon that shows the program's picture, or fail
#   main_window_shown        the main window on the screen
#   main_window_normal       the main window on the screen in its normal state
#   menu_dismiss NAME        opens the icon's menu, checks it and closes it without a choice
#   menu_restore NAME        opens the icon's menu and chooses "&Restore Window"
#   menu_exit NAME           opens the icon's menu and chooses "&Exit"
#   double_click_icon NAME   a left double click on the icon
#   press_close_button NAME  a click on the main window's "close"
#   after_restore NAME       what else the platform checks once the window is back (may be empty)
#   expect_exit NAME         the icon goes and the program ends, or fail
# The waits (wait_until, still_true_after) and the settings writer (e2e_settings) come from lib.sh.

# The icon stays one for a while: nothing adds a second one late.
tray_still_one_icon() { still_true_after 1 one_icon || fail "$1: not exactly one icon"; }

# "close" stores the options as they are, exactly, and sends the window to the tray with one icon.
tray_close_to_tray() { # NAME HIDE
  rm -f "$WORK/defaults.inf"
  press_close_button "$1"
  wait_until 10 '! main_window_shown' || fail "$1: \"close\" left the window shown"
  wait_until 10 '[ -f "$WORK/defaults.inf" ]' || fail "$1: \"close\" wrote no defaults.inf"
  e2e_settings_bytes "$2" 0 | cmp -s - "$WORK/defaults.inf" ||
    fail "$1: \"close\" wrote: $(od -An -c "$WORK/defaults.inf")"
  wait_until 10 one_icon || fail "$1: no icon after \"close\""
  tray_still_one_icon "$1 (closed)"
}

# Started hidden: the icon alone, its menu, "&Restore Window" (twice), "close", "&Exit".
tray_scenario_hidden_start() {
  local s=hidden_start
  note "$s"
  tray_start $s 1
  wait_icon_shown $s
  tray_still_one_icon $s
  main_window_shown && fail "$s: the main window is shown"

  menu_dismiss $s
  main_window_shown && fail "$s: closing the menu showed the window"

  # The window comes back in its normal state; the icon stays.
  menu_restore $s
  wait_until 10 main_window_normal || fail "$s: \"&Restore Window\" did not show the window"
  tray_still_one_icon "$s (restored)"
  after_restore $s
  # Again while the window is shown: nothing changes.
  menu_restore $s
  still_true_after 1 main_window_normal ||
    fail "$s: the window left after a second \"&Restore Window\""
  tray_still_one_icon "$s (restored twice)"

  tray_close_to_tray $s 1
  menu_exit $s
  expect_exit "$s (Exit)"
}

# Started shown: the double click brings the window back and takes the icon away; "close" brings
# the icon back, once; "&Exit".
tray_scenario_double_click() {
  local s=shown_start
  note "$s"
  tray_start $s 0
  wait_until 60 main_window_normal || fail "$s: the main window did not show"
  wait_icon_shown $s

  tray_close_to_tray $s 0
  double_click_icon $s
  wait_until 10 main_window_normal || fail "$s: the double click did not show the window"
  wait_until 10 no_icon || fail "$s: the double click left the icon"
  after_restore $s

  tray_close_to_tray $s 0
  menu_exit $s
  expect_exit "$s (Exit)"
}
