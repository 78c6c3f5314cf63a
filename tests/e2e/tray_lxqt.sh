#!/usr/bin/env bash
# The tray icon following the desktop's panels for the whole run, with a second host of status
# notifier items: LXQt's panel with its Status Notifier alone (it shows no embedded icons).
# The program starts before the panel, as at login (sni_lib.bash); and with an X11 tray (trayer)
# beside the panel, the icon moves into the X11 tray when the panel's watcher goes away, and back
# into the panel when it returns. Each scenario starts the program afresh in a fresh working
# directory, on the panel's session bus. Runs inside its own network namespace; "Enable fast
# connection ." stays off throughout.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/sni_lib.bash"
e2e_begin_session "$@"

# --- the panel ----------------------------------------------------------------------------------

# One panel along the left half of the top edge (trayer takes the right end), holding the Status
# Notifier alone. Without a user file the panel shows its full default set of plugins.
lxqt_config() {
  mkdir -p "$XDG_CONFIG_HOME/lxqt"
  cat >"$XDG_CONFIG_HOME/lxqt/panel.conf" <<'INI'
[General]
__userfile__=true
panels=panel1

[panel1]
plugins=statusnotifier
position=Top
alignment=-1
desktop=0
panelSize=32
iconSize=22
lineCount=1
width=50
width-percent=true

[statusnotifier]
alignment=Left
type=statusnotifier
INI
}

lxqt_start() {
  [ -f "$XDG_CONFIG_HOME/lxqt/panel.conf" ] || lxqt_config
  lxqt-panel >>"$E2E_DIR/lxqt-panel.log" 2>&1 &
  LXQT_PID=$!
  E2E_PIDS+=("$LXQT_PID")
  wait_until 20 e2e_sni_host_ready || fail "LXQt's panel did not register as host"
}

lxqt_stop() {
  [ -n "${LXQT_PID:-}" ] || return 0
  kill "$LXQT_PID" 2>/dev/null || true
  wait "$LXQT_PID" 2>/dev/null || true
  LXQT_PID=""
  wait_until 5 'dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
      org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null |
      grep -q "boolean false"' || fail "the panel's watcher outlived it"
}

# The panel shows the first item at about x 3-23, y 5-27.
ITEM_X=13
ITEM_Y=16
ITEM_BOX=20x20+3+6

PANEL_START=lxqt_start
PANEL_STOP=lxqt_stop

# Bus names of status notifier items of the program (its own, or ones Qt would make).
item_names() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames | grep -o 'org\.kde\.StatusNotifierItem-[0-9-]*' || true
}

# --- scenarios ------------------------------------------------------------------------------------

lxqt_start
sleep 0.5
PANEL_BG=$(e2e_pixel "$ITEM_X" "$ITEM_Y")
note "panel background $PANEL_BG"

# With an X11 tray beside the panel: the item first, its menu shown by the panel; the panel ends
# and the icon is embedded into the X11 tray by Qt (which settled on embedding), where a double
# click restores; the panel comes back and the icon is an item again.
scenario_xembed_fallback() {
  local s=lxqt_xembed_fallback
  note "$s"
  e2e_start_tray
  TRAYER_BG=$(e2e_pixel 1023 31)
  QT_LOGGING_RULES="qt.qpa.tray.debug=true" fresh_start $s 1
  find_item $s
  wait_until 10 item_painted || fail "$s: the panel shows no picture for the item"
  [ -z "$(e2e_tray_icons)" ] || fail "$s: an icon in the X11 tray besides the item"

  # The panel's right click shows the exported menu, and the program opens none of its own; its
  # first entry is "&Restore Window" (the panel leaves out the leading separator).
  panel_click 3
  wait_until 5 '[ -n "$(other_menus)" ]' || fail "$s: the right click opened no menu in the panel"
  still_true_after 0.5 '[ -z "$(popup_menus)" ]' ||
    fail "$s: the program opened a menu of its own beside the panel's"
  xdotool key Down Return
  expect_window "$s (panel menu)"
  close_to_tray $s

  # The watcher goes: the icon is embedded in the X11 tray, and the window stays in the tray.
  local gone
  lxqt_stop
  gone=$(now_ms)
  wait_until 10 one_icon || fail "$s: no icon in the X11 tray after the panel ended"
  note "$s: embedded $(($(now_ms) - gone)) ms after the watcher went"
  wait_icon_painted $s
  hidden || fail "$s: the window came out of the tray"
  [ -z "$(item_names)" ] || fail "$s: a status notifier item without a watcher: $(item_names)"
  grep -q 'D-Bus tray available: false' "$E2E_DIR/program.log" ||
    fail "$s: Qt did not settle on the X11 tray"
  locate_icon $s
  xdotool mousemove --sync "$ICON_X" "$ICON_Y" click --repeat 2 --delay 80 1
  expect_window "$s (double click in the X11 tray)"
  wait_until 5 no_icon || fail "$s: the double click left the icon"
  press_close "$W"
  wait_until 5 hidden || fail "$s: \"close\" left the window shown"
  wait_until 10 one_icon || fail "$s: no icon in the X11 tray after \"close\""

  # The watcher comes back: the item again, and nothing left in the X11 tray.
  lxqt_start
  find_item "$s (panel back)"
  wait_until 5 no_icon || fail "$s: the icon stayed in the X11 tray beside the item"
  wait_until 10 item_painted || fail "$s: the panel shows no picture for the item again"
  hidden || fail "$s: the window came out of the tray"
  bring_back "$s (Activate)" item_request Activate 0 0
  wait_until 5 no_item || fail "$s: the item stayed registered"
  stop_program
  kill "$TRAYER_PID" 2>/dev/null || true
  wait "$TRAYER_PID" 2>/dev/null || true
}

sni_scenario_panel_later lxqt_panel_later
scenario_xembed_fallback
lxqt_stop
note "PASS"
