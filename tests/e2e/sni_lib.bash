# The program's tray icon as a status notifier item on the session bus it shares with a desktop
# panel, for the scripts that run it beside such panels (tray_sni.sh: xfce4-panel's status tray;
# tray_lxqt.sh: LXQt's panel with its Status Notifier alone). Sourced after lib.sh. The sourcing
# script defines, for the scenario at the end:
#   PANEL_START, PANEL_STOP  commands that start the panel (waiting for its host) and end it
#                            (waiting for the watcher's name to go)
#   ITEM_X, ITEM_Y, ITEM_BOX the first item's place in the panel: a point inside it, and its box
#                            (WxH+X+Y) on the screen
#   PANEL_BG                 the panel's background colour there (e2e_pixel) while it shows no item

ITEM=""
BUS=""
MENU_PATH=""

# The item's place in the panel shows a picture: not the panel's background, several colours.
item_painted() {
  local colours
  colours=$(import -window root -crop "$ITEM_BOX" -depth 8 txt:- 2>/dev/null |
    awk 'NR > 1 {print $3}' | sort -u | wc -l)
  [ "$(e2e_pixel "$ITEM_X" "$ITEM_Y")" != "$PANEL_BG" ] && [ "$colours" -ge 6 ]
}

# A click (ARGS as for `xdotool click`) on the item's place in the panel; the pointer first moves
# away, so that xdotool does not wait for a move that never happens. An item just painted may not
# take clicks yet: the panel is given half a second.
panel_click() {
  sleep 0.5
  xdotool mousemove --sync 500 500
  xdotool mousemove --sync "$ITEM_X" "$ITEM_Y" click "$@"
}

# wait_panel_background X Y: sets PANEL_BG once the panel is painted at the first item's place:
# the colour there is that of the panel's empty place X Y, and not the screen's own below the panel.
wait_panel_background() {
  wait_until 10 "PANEL_BG=\$(e2e_pixel \"\$ITEM_X\" \"\$ITEM_Y\"); [ -n \"\$PANEL_BG\" ] &&
    [ \"\$PANEL_BG\" = \"\$(e2e_pixel $1 $2)\" ] && [ \"\$PANEL_BG\" != \"\$(e2e_pixel 1000 740)\" ]" ||
    fail "the panel was not painted at the item's place (there $PANEL_BG, at $1,$2 $(e2e_pixel "$1" "$2"))"
}

item_count() { e2e_sni_items | grep -c . || true; }
one_item() { [ "$(item_count)" -eq 1 ]; }
no_item() { [ "$(item_count)" -eq 0 ]; }

# Sets ITEM ("bus/path"), BUS and MENU_PATH of the one registered item.
find_item() {
  wait_until 10 one_item || fail "$1: $(item_count) items instead of one"
  ITEM=$(e2e_sni_items | head -n 1)
  BUS=${ITEM%%/*}
  MENU_PATH=$(item_property Menu | sed -n "s/.*objectpath '\([^']*\)'.*/\1/p")
}

item_property() {
  gdbus call --session -d "$BUS" -o "/${ITEM#*/}" -m org.freedesktop.DBus.Properties.Get \
    org.kde.StatusNotifierItem "$1"
}

# The request to whichever item is registered now.
item_request_current() {
  find_item request
  item_request "$@"
}

item_request() { # METHOD ARGS...
  local method=$1
  shift
  gdbus call --session -d "$BUS" -o "/${ITEM#*/}" -m "org.kde.StatusNotifierItem.$method" -- "$@" \
    >/dev/null
}

menu_layout() { gdbus call --session -d "$BUS" -o "$MENU_PATH" -m com.canonical.dbusmenu.GetLayout -- 0 -1 '[]'; }

# The id of the exported menu's entry with this label.
menu_entry_id() {
  menu_layout | grep -o "([0-9]*, {[^}]*'label': <'$1'>" | sed 's/^(\([0-9]*\),.*/\1/'
}

menu_click() {
  gdbus call --session -d "$BUS" -o "$MENU_PATH" -m com.canonical.dbusmenu.Event -- \
    "$1" clicked '<"">' 0 >/dev/null
}

# The exported menu is a separator, "&Restore Window", "&Exit", in that order.
check_exported_menu() {
  local layout
  layout=$(menu_layout)
  grep -q "'type': <'separator'>.*'label': <'_Restore Window'>.*'label': <'_Exit'>" <<<"$layout" ||
    fail "$1: the menu is not a separator, \"&Restore Window\", \"&Exit\": $layout"
}

# Viewable override-redirect windows of other programs on the root window: the panel's menus.
other_menus() {
  local w parent override viewable
  for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    xdotool search --class '^tarvolink$' 2>/dev/null | grep -qx "$w" && continue
    read -r parent override viewable < <(window_facts "$w") || continue
    [ "$override" = 1 ] && [ "$viewable" = 1 ] && [ "$parent" = "$ROOT" ] && echo "$w"
  done
  return 0
}

# Waits until the main window shows, and returns its id in W.
expect_window() {
  wait_until 5 main_window_shown || fail "$1: the window did not come back"
  W=$(e2e_wait_window "$E2E_CAPTION")
}

# Runs a command that should bring the window back from the tray, and waits for the window: it
# must show and stay (a window the window manager minimized again as it showed would go straight
# back into the tray).
bring_back() { # WHAT COMMAND...
  local what=$1
  shift
  "$@"
  expect_window "$what"
}

# "close" takes the window to the tray: hidden, and the item registered again, once.
close_to_tray() {
  press_close "$W"
  wait_until 5 hidden || fail "$1: \"close\" left the window shown"
  find_item "$1 (after close)"
}

# Waits for the main window to be iconic (minimized with a taskbar entry).
wait_iconic() {
  wait_until 10 'W=$(e2e_main_windows | head -n 1); [ -n "$W" ] && [ "$(window_state "$W")" = Iconic ]' ||
    fail "$1: the window is not minimized on the taskbar (state '$(window_state "$W")')"
}

# Milliseconds since the epoch.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Messages the program itself (the owner of the item's bus name) sends on the session bus during
# SECONDS of quiet: none is allowed, whatever the panel does.
check_quiet_bus() { # NAME SECONDS
  local owner log="$E2E_DIR/bus-$1.log" sent
  owner=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.GetNameOwner "$BUS" | sed -n "s/^('\(.*\)',)$/\1/p")
  [ -n "$owner" ] || fail "$1: no owner of $BUS"
  dbus-monitor --session "sender='$owner'" >"$log" 2>&1 &
  local monitor=$!
  E2E_PIDS+=("$monitor")
  wait_until 5 "monitor_watching $(printf %q "$log")" || fail "$1: dbus-monitor did not start"
  still_true_after "$2" "[ \"\$(messages_from $owner $(printf %q "$log"))\" -eq 0 ]" || true
  kill "$monitor" 2>/dev/null || true
  wait "$monitor" 2>/dev/null || true
  sent=$(messages_from "$owner" "$log")
  note "$1: the program sent $sent messages on the bus in $2 s of quiet"
  [ "$sent" -eq 0 ] || fail "$1: the program is not quiet on the bus: $(head -c 2000 "$log")"
}

# dbus-monitor, writing into LOG, watches the bus once it has lost its own name on becoming a
# monitor.
monitor_watching() { grep -q 'member=NameLost' "$1"; }

# The messages that the connection OWNER sent, in a dbus-monitor LOG. The monitor's own greeting
# (NameAcquired, NameLost to it) is not the program's.
messages_from() { # OWNER LOG
  grep -E '^(signal|method call|method return|error)' "$2" | grep -cF "sender=$1 " || true
}

# Watches the bus for the watcher's name getting an owner and for the program registering its
# item, from now until registration_delay.
watch_registration() {
  REGISTRATION_LOG="$E2E_DIR/registration-$1.log"
  dbus-monitor --session \
    "type='signal',member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'" \
    "type='method_call',member='RegisterStatusNotifierItem'" >"$REGISTRATION_LOG" 2>&1 &
  REGISTRATION_MONITOR=$!
  E2E_PIDS+=("$REGISTRATION_MONITOR")
  wait_until 5 'monitor_watching "$REGISTRATION_LOG"' || fail "$1: dbus-monitor did not start"
}

# Milliseconds from the watcher's name getting an owner to the item's registration, as the bus
# saw them.
registration_delay() {
  kill "$REGISTRATION_MONITOR" 2>/dev/null || true
  wait "$REGISTRATION_MONITOR" 2>/dev/null || true
  awk '/^signal .*member=NameOwnerChanged/ { t = $2; sub("time=", "", t); n = 0; next }
    /^method call .*member=RegisterStatusNotifierItem/ {
      r = $3; sub("time=", "", r)
      if (owned != "" && done == "") { printf "%.1f\n", (r - owned) * 1000; done = 1 }
      next }
    /^ +string/ { n++; if (n == 1) name = $2
      if (n == 3 && name == "\"org.kde.StatusNotifierWatcher\"" && $2 != "\"\"" && owned == "") owned = t }' \
    "$REGISTRATION_LOG"
}

# The program starts before the panel, as at login: it waits minimized on the taskbar; the panel
# comes 3 s later and the item is registered with it, and the window goes into it. The panel's
# own click brings the window back and takes the item away; "close" brings it back; the exported
# menu is the window's popup menu and its entries work; the panel ends (the window waits on the
# taskbar) and starts again (the item is back); "&Exit" ends the program.
sni_scenario_panel_later() {
  local s=$1
  note "$s"
  $PANEL_STOP
  fresh_start "$s" 1
  wait_iconic "$s (no panel yet)"
  still_true_after 3 '[ "$(window_state "$W")" = Iconic ]' ||
    fail "$s: the window left the taskbar while there was no panel"
  watch_registration "$s"
  $PANEL_START
  find_item "$s (panel came)"
  local delay
  delay=$(registration_delay)
  note "$s: the item was registered $delay ms after the watcher came"
  [ -n "$delay" ] || fail "$s: no registration seen on the bus"
  wait_until 5 hidden || fail "$s: the window stayed out of the late panel"
  wait_until 10 item_painted || fail "$s: the late panel shows no picture for the item"
  [ -z "$(e2e_tray_icons)" ] || fail "$s: an embedded icon besides the item"
  item_property ToolTip | grep -qF "$E2E_CAPTION" || fail "$s: the tooltip is not the caption"
  item_property Title | grep -qF "tarvolink" || fail "$s: the title is not the program's name"
  item_property ItemIsMenu | grep -qF "false" || fail "$s: the item says it is a menu"
  item_property IconPixmap | grep -q '32, 32' || fail "$s: no 32 x 32 picture"
  check_exported_menu "$s"
  check_quiet_bus "$s" 3

  # The panel's left click: Activate.
  bring_back "$s (click)" panel_click 1
  wait_until 5 no_item || fail "$s: the item stayed registered after the click"
  close_to_tray "$s"
  wait_until 10 item_painted || fail "$s: no picture after \"close\""

  # The exported menu's entries, by their ids.
  local restore exit_id
  restore=$(menu_entry_id _Restore\ Window)
  exit_id=$(menu_entry_id _Exit)
  { [ -n "$restore" ] && [ -n "$exit_id" ]; } || fail "$s: no ids for the entries"
  menu_click "$restore"
  expect_window "$s (Restore Window)"
  still_true_after 0.3 one_item || fail "$s: \"&Restore Window\" took the item away"
  close_to_tray "$s"

  # The panel ends and comes back.
  $PANEL_STOP
  wait_iconic "$s (panel gone)"
  watch_registration "$s-again"
  $PANEL_START
  find_item "$s (panel back)"
  note "$s: registered again $(registration_delay) ms after the watcher came back"
  wait_until 5 hidden || fail "$s: the window stayed out of the restarted panel"
  wait_until 10 item_painted || fail "$s: the restarted panel shows no picture for the item"
  exit_id=$(menu_entry_id _Exit)
  menu_click "$exit_id"
  wait_until 3 no_item || fail "$s: \"&Exit\" left the item registered"
  expect_end "$s (Exit)"
}
