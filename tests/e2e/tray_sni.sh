#!/usr/bin/env bash
# The program's life in a desktop panel that shows tray icons as status notifier items over the
# session bus (xfce4-panel with its status tray alone): the item and its picture, activating it
# (a click on the panel, or the Activate request) to bring the window back, the exported menu and
# its entries, no second menu, Exit taking the item away, a panel restart, and a panel started
# after the program (sni_lib.bash). Each scenario starts the program afresh in a fresh working
# directory, on the panel's session bus. Runs inside its own network namespace; "Enable fast
# connection ." stays off throughout.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/sni_lib.bash"
e2e_begin_session "$@"

# The panel shows the first item at x 1-22, y 5-26.
ITEM_X=11
ITEM_Y=15
ITEM_BOX=22x22+1+5

# --- scenarios --------------------------------------------------------------------------------

e2e_start_panel
wait_panel_background 500 15
note "panel background $PANEL_BG"

# The item and its picture; a click on it, a double click and the Activate request each bring
# the window back and take the item away, and "close" sends it back, many times over.
scenario_activate() {
  local s=sni_activate
  note "$s"
  fresh_start $s 1
  find_item $s
  note "item $ITEM, menu $MENU_PATH"
  { [ -n "$MENU_PATH" ] && [ "$MENU_PATH" != /NO_DBUSMENU ]; } || fail "$s: the item exports no menu"
  item_property ToolTip | grep -qF "$E2E_CAPTION" || fail "$s: the tooltip is not the caption"
  item_property IconPixmap | grep -q '32, 32' || fail "$s: no 32 x 32 picture"
  wait_until 10 item_painted || fail "$s: the panel shows no picture for the item"
  hidden || fail "$s: the window is shown at start"

  local round
  for round in 1 2 3 4 5 6; do
    case $round in
      1 | 4) bring_back "$s round $round" panel_click 1 ;;
      2 | 5) bring_back "$s round $round" item_request_current Activate 0 0 ;;
      3 | 6) bring_back "$s round $round" panel_click --repeat 2 --delay 80 1 ;;
    esac
    wait_until 5 no_item || fail "$s round $round: the item stayed registered"
    xprop -id "$W" _NET_WM_STATE | grep -q SKIP_TASKBAR &&
      fail "$s round $round: no taskbar entry"
    still_true_after 0.3 'kill -0 "$PID"' || fail "$s round $round: the program ended"
    main_window_shown || fail "$s round $round: the window went away again"
    close_to_tray "$s round $round"
    wait_until 10 item_painted || fail "$s round $round: the panel shows no picture again"
  done
  stop_program
  wait_until 5 no_item || fail "$s: the item outlived the program"
}

# The exported menu: a separator, "&Restore Window", "&Exit"; the panel shows it on a right
# click, and the program opens no menu of its own then; its entries restore and exit.
scenario_menu() {
  local s=sni_menu
  note "$s"
  fresh_start $s 1
  find_item $s
  note "layout $(menu_layout)"
  check_exported_menu "$s"
  local restore exit_id
  restore=$(menu_entry_id _Restore\ Window)
  exit_id=$(menu_entry_id _Exit)
  { [ -n "$restore" ] && [ -n "$exit_id" ]; } || fail "$s: no ids for the entries"

  # A right click: the panel's menu opens, none of the program's own; "Restore Window" chosen in
  # it with the keyboard.
  panel_click 3
  wait_until 5 '[ -n "$(other_menus)" ]' || fail "$s: the right click opened no menu in the panel"
  still_true_after 0.5 '[ -z "$(popup_menus)" ]' ||
    fail "$s: the program opened a menu of its own beside the panel's"
  xdotool key Down Return
  expect_window "$s (panel menu)"
  one_item || fail "$s: restoring from the menu took the item away"
  # A host that showed the exported menu and asks for a menu anyway gets no second one.
  item_request ContextMenu 11 15
  still_true_after 1 '[ -z "$(popup_menus)" ]' || fail "$s: ContextMenu opened a second menu"
  close_to_tray $s

  # The entries through the menu's own interface.
  menu_click "$restore"
  expect_window "$s (Restore Window)"
  still_true_after 0.3 one_item || fail "$s: \"&Restore Window\" took the item away"
  menu_click "$restore"
  still_true_after 0.3 'main_window_shown && one_item' || fail "$s: \"&Restore Window\" on a shown window changed it"
  close_to_tray $s
  menu_click "$exit_id"
  wait_until 3 no_item || fail "$s: \"&Exit\" left the item registered"
  expect_end "$s (Exit)"
}

# A host that shows no exported menu asks for the program's own with ContextMenu, and says where.
scenario_context_menu_request() {
  local s=sni_context_menu
  note "$s"
  fresh_start $s 1
  find_item $s
  # The pointer is elsewhere: the menu opens at the place the host gives (a place clear of the
  # panel, which Qt keeps menus off).
  xdotool mousemove --sync 600 400
  item_request ContextMenu 200 300
  wait_until 5 '[ -n "$(popup_menus)" ]' || fail "$s: ContextMenu opened no menu"
  [ "$(popup_menus | wc -l)" -eq 1 ] || fail "$s: more than one menu is open"
  eval "$(xdotool getwindowgeometry --shell "$(popup_menus)")"
  { [ "$X" -eq 200 ] && [ "$Y" -eq 300 ]; } || fail "$s: the menu opened at $X,$Y, not at 200,300"
  xdotool key e
  wait_until 3 no_item || fail "$s: \"&Exit\" left the item registered"
  expect_end "$s (Exit)"
}

# The panel ends and starts again: the window comes back minimized to the taskbar while there is
# no panel, and goes back into the panel with the item registered anew.
scenario_panel_restart() {
  local s=sni_panel_restart
  note "$s"
  fresh_start $s 1
  find_item $s
  e2e_stop_panel
  wait_iconic "$s (no panel)"
  xprop -id "$W" _NET_WM_STATE | grep -q SKIP_TASKBAR && fail "$s: the window has no taskbar entry"
  e2e_start_panel
  find_item "$s (panel back)"
  wait_until 10 item_painted || fail "$s: the restarted panel shows no picture for the item"
  wait_until 5 hidden || fail "$s: the window stayed out of the panel"
  bring_back "$s (activate)" item_request_current Activate 0 0
  wait_until 5 no_item || fail "$s: the item stayed registered"
  close_to_tray $s
  stop_program
}

PANEL_START=e2e_start_panel
PANEL_STOP=e2e_stop_panel

scenario_activate
scenario_menu
scenario_context_menu_request
scenario_panel_restart
sni_scenario_panel_later sni_panel_later
e2e_stop_panel
e2e_stop_bus_services
note "PASS"
