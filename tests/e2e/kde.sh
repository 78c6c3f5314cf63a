#!/usr/bin/env bash
# KDE Plasma 5.27 on Wayland as its users have it: KWin on Wayland (nested in a window of a virtual
# X display, which takes the screenshots and the pointer), XWayland, kded5 (the status notifier
# watcher) and plasmashell (its panel's system tray is the host), run by the unprivileged user
# nobody inside this run's network and mount namespaces, on a bus of the session's own. The
# program runs as Plasma starts programs: XDG_SESSION_TYPE=wayland, with WAYLAND_DISPLAY and the
# XWayland DISPLAY, so on X11 through XWayland. One session checks:
# - how many starts show the icon in the panel (the item registered with the watcher and drawn in
#   the system tray): TVL_KDE_STARTS starts (3) after plasmashell, and one before it (as at
#   login, plasmashell started again after it: kded5's watcher says that a host is there even
#   without plasmashell, so the window goes into the tray at once, and the icon shows once the
#   panel is up);
# - the clicks on the icon: a left click brings the window back (Activate), a middle click does
#   nothing, a right click shows Plasma's own menu of the item ("Restore Window", "Exit"), whose
#   entries work;
# - "close" takes the window into the tray, and the left click brings it back as the active window
#   while another window had the focus, TVL_KDE_RESTORES times (20);
# - the first-run notice: a window of its own (not transient for the program's group), off the
#   taskbar, with the program's icon; it stays on screen through "close" and the restore.
# The counts are printed ("-- icon shown: ...", "-- restored active: ..."). "Enable fast
# connection ." stays off; the pointer and the keys go through the virtual display into KWin.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/sni_lib.bash"

if [ "${TVL_E2E_KDE:-}" != 1 ]; then
  e2e_user_begin kde "$@"
  for tool in kwin_wayland plasmashell kded5 Xwayland; do
    command -v $tool >/dev/null || fail "$tool is not installed"
  done
  # The X servers' socket folder of this mount namespace's own, so that XWayland's socket (KWin
  # takes the first free display number) replaces no other display's.
  mount -t tmpfs -o mode=1777,size=1m tmpfs /tmp/.X11-unix || fail "no private X socket folder"
  # kwin_wayland carries a file capability, which an unprivileged user may not be given here: a
  # copy without it.
  mkdir "$E2E_DIR/bin"
  cp /usr/bin/kwin_wayland "$E2E_DIR/bin/kwin_wayland"
  status=0
  e2e_as_user plasma TVL_E2E_KDE=1 TVL_E2E_BUS=1 KWIN="$E2E_DIR/bin/kwin_wayland" \
    TVL_KDE_STARTS="${TVL_KDE_STARTS:-3}" TVL_KDE_RESTORES="${TVL_KDE_RESTORES:-20}" || status=$?
  # What the session's bus started and left behind (it ends with the bus, but not at once).
  for pid in $(pgrep --ns $$ --nslist net -u "$E2E_USER_ID" || true); do kill "$pid" 2>/dev/null || true; done
  exit "$status"
fi

# --- inside the session's bus, as the unprivileged user ---------------------------------------
PROGRAM=$1
export XDG_RUNTIME_DIR="$E2E_DIR/runtime" XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
export NO_AT_BRIDGE=1 GTK_A11Y=none
# The program's tray log (every call from the host and every registration), for a failure's report.
export QT_LOGGING_RULES="tarvolink.tray.debug=true"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
e2e_find_tools
trap e2e_cleanup EXIT
e2e_xvfb
HOST_DISPLAY=$DISPLAY

# KWin in a window of the virtual display, as large as its screen, with XWayland; the first
# program it starts writes down the session's environment (XWayland's display).
cat >"$E2E_DIR/session-env.sh" <<SH
#!/bin/sh
env >"$E2E_DIR/session.env.part" && mv "$E2E_DIR/session.env.part" "$E2E_DIR/session.env"
SH
chmod +x "$E2E_DIR/session-env.sh"
LIBGL_ALWAYS_SOFTWARE=1 "$KWIN" --x11-display "$HOST_DISPLAY" --width 1024 --height 768 \
  --socket kde-wayland --xwayland "$E2E_DIR/session-env.sh" >"$E2E_DIR/kwin.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 60 '[ -f "$E2E_DIR/session.env" ]' || { tail -n 30 "$E2E_DIR/kwin.log" >&2; fail "KWin did not start"; }
SESSION_DISPLAY=$(sed -n 's/^DISPLAY=//p' "$E2E_DIR/session.env")
export DISPLAY=$SESSION_DISPLAY WAYLAND_DISPLAY=kde-wayland
wait_until 30 e2e_wm_ready || fail "KWin does not manage XWayland's windows"
ROOT=$(($(timeout 5 xwininfo -root | awk '/Window id:/ {print $4}')))

# The activity manager (plasmashell ends without it) and kded5, which holds the status notifier
# watcher.
/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd >"$E2E_DIR/kactivitymanagerd.log" 2>&1 &
E2E_PIDS+=($!)
QT_QPA_PLATFORM=wayland kded5 >"$E2E_DIR/kded5.log" 2>&1 &
E2E_PIDS+=($!)
watcher_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null |
    grep -q 'boolean true'
}
wait_until 30 watcher_up || fail "kded5 did not bring the status notifier watcher"

SHELL_PID=""
start_plasma() {
  QT_QPA_PLATFORM=wayland QT_QUICK_BACKEND=software LIBGL_ALWAYS_SOFTWARE=1 plasmashell \
    >>"$E2E_DIR/plasmashell.log" 2>&1 &
  SHELL_PID=$!
  E2E_PIDS+=("$SHELL_PID")
  wait_until 90 plasma_host_up || { tail -n 30 "$E2E_DIR/plasmashell.log" >&2; fail "plasmashell's tray did not come up"; }
}
stop_plasma() {
  kill "$SHELL_PID" 2>/dev/null || true
  wait_until 10 '! kill -0 "$SHELL_PID" 2>/dev/null' || kill -9 "$SHELL_PID" 2>/dev/null || true
  wait "$SHELL_PID" 2>/dev/null || true
}
# plasmashell's system tray holds a host of status notifier items on the bus.
plasma_host_up() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames \
    2>/dev/null | grep -q '"org.kde.StatusNotifierHost-'
}
# --- the screen, the pointer and the keys: through the virtual display --------------------------

host() { DISPLAY=$HOST_DISPLAY "$@"; }
# The pointer away from the panel (no tooltip, no highlight) and from the windows' controls. (With
# --sync, xdotool would wait for ever for a move to where the pointer already is.)
park_pointer() { host xdotool mousemove 100 100; }
# A click (ARGS as for `xdotool click`) at X Y of the screen.
click_at() { # X Y ARGS...
  local x=$1 y=$2
  shift 2
  host xdotool mousemove --sync "$x" "$y" click "$@"
}

# The default panel at this screen's size: along the bottom (y 724 to 767), the task manager on
# the left, the system tray on the right, which adds items to the left of its own icons, and the
# clock right of it. The part looked at runs from the middle to the tray's own icons.
STRIP_X=512
STRIP_Y=724
STRIP=362x44+$STRIP_X+$STRIP_Y
panel_shot() { host import -window root -crop "$STRIP" +repage "$1" 2>/dev/null; }

# settled_panel_shot FILE: the panel once it has settled (the same two seconds later).
settled_panel_shot() {
  local earlier="$E2E_DIR/panel-earlier.png"
  park_pointer
  wait_until 30 "panel_shot $earlier && sleep 2 && panel_shot $1 &&
    compare -metric AE $earlier $1 null: 2>/dev/null"
}

# The item is drawn in the panel: the leftmost run of columns that differ from PANEL_BASE (the
# tray's own icons move a little as the item comes) is icon-sized and holds a picture of several
# colours. Sets ITEM_X, ITEM_Y (its centre on the screen) and ITEM_BOX.
# With a FILE, the panel of that shot is looked at instead of the screen.
item_drawn() {
  local shot=${1:-$E2E_DIR/panel-now.png} columns x0 x1 box w h x y
  [ -n "${1:-}" ] || panel_shot "$shot" || return 1
  columns=$(convert "$PANEL_BASE" "$shot" -compose difference -composite -colorspace gray \
    -threshold 10% -scale 362x1! -depth 8 txt:- 2>/dev/null |
    awk -F'[,:]' 'NR > 1 && $0 !~ /#000000/ {print $1}')
  [ -n "$columns" ] || return 1
  read -r x0 x1 < <(awk 'NR == 1 {a = b = $1; next} $1 - b > 3 {exit} {b = $1} END {print a, b}' <<<"$columns")
  w=$((x1 - x0 + 1))
  box=$(convert "$PANEL_BASE" "$shot" -compose difference -composite -crop "${w}x44+$x0+0" +repage \
    -colorspace gray -threshold 10% -format '%@' info: 2>/dev/null)
  [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  h=${BASH_REMATCH[2]}
  y=${BASH_REMATCH[4]}
  x=$x0
  ((w >= 12 && w <= 40 && h >= 12 && h <= 40)) || return 1
  [ "$(convert "$shot" -crop "${w}x$h+$x+$y" -depth 8 txt:- 2>/dev/null | awk 'NR > 1 {print $3}' |
    sort -u | wc -l)" -ge 6 ] || return 1
  ITEM_X=$((STRIP_X + x + w / 2))
  ITEM_Y=$((STRIP_Y + y + h / 2))
  ITEM_BOX="${w}x$h+$((STRIP_X + x))+$((STRIP_Y + y))"
}

# Plasma's menu of the item opens above the panel: a right click on the item changes the screen
# there.
right_click_menu() {
  local before="$E2E_DIR/above-before.png" area="300x200+$((ITEM_X - 200))+$((STRIP_Y - 200))"
  host import -window root -crop "$area" +repage "$before" 2>/dev/null || fail "$1: no screenshot"
  click_at "$ITEM_X" "$ITEM_Y" 3
  wait_until 5 "host import -window root -crop $area +repage $E2E_DIR/above-now.png 2>/dev/null &&
    ! compare -metric AE $before $E2E_DIR/above-now.png null: 2>/dev/null" ||
    fail "$1: the right click showed no menu above the panel"
  # Once drawn, the menu takes the keys; the program opens none of its own.
  sleep 0.5
  [ -z "$(popup_menus)" ] || fail "$1: the program opened a menu of its own beside Plasma's"
}

# The item is drawn in one place for half a second (the tray may still be laying out its icons
# after the item came, above all while plasmashell starts): a click goes where it stays.
item_settled() {
  local box
  item_drawn "" || return 1
  box=$ITEM_BOX
  sleep 0.5
  item_drawn "" && [ "$ITEM_BOX" = "$box" ]
}

# The icon is shown: the one item registered with the watcher, and drawn in the panel.
icon_shown() {
  wait_until 10 one_item || return 1
  park_pointer
  wait_until 20 item_settled
}

# --- looking at windows (on XWayland) -----------------------------------------------------------

main_window() { e2e_main_windows | head -n 1; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
skips_taskbar() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q SKIP_TASKBAR; }
up() { viewable "$1" && [ "$(window_state "$1")" = Normal ]; }
# The program's windows and what it printed, for a failure's message.
program_report() {
  local w
  for w in $(program_windows); do
    printf '%s "%s" %s; ' "$w" "$(xdotool getwindowname "$w" 2>/dev/null)" "$(describe "$w")"
  done
  printf 'program %s; log: %s' "$(e2e_program_pid)" "$(tail -c 600 "$E2E_DIR/program.log" 2>/dev/null)"
}
e2e_failure_report() {
  e2e_program_report
  local log
  for log in kwin plasmashell; do
    echo "--- $log's log, its last 20 lines"
    tail -n 20 "$E2E_DIR/$log.log" 2>/dev/null || true
  done
}
describe() {
  [ -n "$1" ] || { echo "no window"; return; }
  echo "$(xwininfo -id "$1" | grep 'Map State'), state $(window_state "$1"), $(xprop -id "$1" _NET_WM_STATE 2>&1)"
}

# The window's place on the screen, "X Y".
place() { xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x, y}'; }
# The window is up and stays in one place (KWin may still be placing a window it just mapped).
settled() {
  local before
  up "$1" || return 1
  before=$(place "$1")
  sleep 0.3
  [ "$(place "$1")" = "$before" ]
}

# Clicks "close" (Command2) of the main window W, once it has settled.
click_close() {
  local wx wy cx cy
  wait_until 5 "settled $W" || fail "the main window does not settle ($(describe "$W"))"
  read -r wx wy < <(place "$W")
  read -r cx cy < <(e2e_control_centre Command2)
  click_at $((wx + cx)) $((wy + cy)) 1
  park_pointer
}

# "close" takes the window into the tray: hidden, and the icon shown again.
close_into_tray() {
  click_close
  wait_until 5 hidden ||
    fail "$1: \"close\" left the window shown ($(describe "$W"), at $(place "$W"); $(item_count) items)"
  icon_shown || fail "$1: no icon after \"close\" ($(item_count) items)"
}

# A left click on the icon brings the window back, up (W), and takes the icon away.
left_click_back() {
  click_at "$ITEM_X" "$ITEM_Y" 1
  park_pointer
  wait_until 5 'W=$(main_window); [ -n "$W" ] && up "$W"' || fail "$1: the left click did not bring the window back"
  wait_until 5 no_item || fail "$1: the item stayed registered with the window back"
}

# Starts the program with "hide at startup." stored as HIDE and the notice dismissed (NOTICE
# "notice": due), in a fresh working directory.
start_program() { fresh_start "$@"; } # NAME HIDE [notice]

# --- the session -------------------------------------------------------------------------------

start_plasma
note "plasmashell is up ($(plasmashell --version 2>/dev/null))"
PANEL_BASE="$E2E_DIR/panel-base.png"
settled_panel_shot "$PANEL_BASE" || fail "the panel never settled"

# Starts after plasmashell: the icon each time.
starts=$TVL_KDE_STARTS
shown=0
for i in $(seq "$starts"); do
  s="start_$i"
  start_program "$s" 1
  if icon_shown; then shown=$((shown + 1)); else note "$s: no icon ($(item_count) items)"; fi
  hidden || fail "$s: \"hide at startup.\" left the window shown"
  stop_program
  wait_until 5 no_item || fail "$s: the item outlived the program"
done
note "icon shown: $shown of $starts starts after plasmashell"
[ "$shown" -eq "$starts" ] || fail "the icon went missing at $((starts - shown)) of $starts starts"

# A start before plasmashell, as at login (kded5 is up, the panel not yet; plasmashell is ended
# and started again). kded5's watcher says that a host is registered whether there is one or not:
# the window goes into the tray at once, and the icon shows once the panel is up. The program
# stays for the clicks.
s=before_plasmashell
stop_plasma
start_program $s 1
wait_until 10 one_item || fail "$s: $(item_count) items registered with the watcher"
wait_until 5 hidden || fail "$s: the window stayed out of the tray"
start_plasma
icon_shown || fail "$s: no icon once plasmashell came ($(item_count) items)"
note "icon shown: 1 of 1 start before plasmashell"

# The clicks: left brings the window back; middle does nothing; right opens Plasma's menu of the
# item, whose first entry is "Restore Window" (without the leading separator) and whose second
# is "Exit".
left_click_back $s
close_into_tray $s
click_at "$ITEM_X" "$ITEM_Y" 2
park_pointer
still_true_after 1 hidden || fail "$s: the middle click brought the window back"
right_click_menu $s
host xdotool key Down Return
wait_until 5 'W=$(main_window); [ -n "$W" ] && up "$W"' || fail "$s: \"Restore Window\" did not bring the window back"
note "$s: left click and the menu's \"Restore Window\" bring the window back"

# Restores while another window has the focus: each time the window comes back as the active one.
xmessage -geometry 300x100+40+40 -name other "another program's window" >/dev/null 2>&1 &
E2E_PIDS+=($!)
other=""
wait_until 10 'other=$(xdotool search --classname "^other$" 2>/dev/null | head -n 1); [ -n "$other" ] && up "$other"' ||
  fail "the other window did not show"
read -r other_x other_y < <(xwininfo -id "$other" |
  awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x + 100, y + 15}')
restores=$TVL_KDE_RESTORES
active=0
for i in $(seq "$restores"); do
  close_into_tray "restore_$i"
  click_at "$other_x" "$other_y" 1
  park_pointer
  wait_until 5 "active_is $other" || fail "restore_$i: the other window did not take the focus ($(active_window))"
  left_click_back "restore_$i"
  if wait_until 3 "active_is $W"; then active=$((active + 1)); else
    note "restore_$i: the restored window is not the active one ($(active_window))"
  fi
done
note "restored active: $active of $restores restores"
[ "$active" -eq "$restores" ] || fail "the restored window was not the active one $((restores - active)) times"

# The menu's "Exit" ends the program.
close_into_tray "$s (exit)"
right_click_menu "$s (exit)"
host xdotool key Down Down Return
expect_end "$s (Exit)"
wait_until 5 no_item || fail "$s: the item outlived the program"

# The first-run notice: a window of its own, off the taskbar, with the program's icon; on screen
# through "close" and the restore.
s=notice
start_program $s 0 notice
W=$(e2e_wait_window "$E2E_CAPTION") || fail "$s: the main window did not show ($(program_report))"
notice=$(e2e_wait_window "$E2E_NOTICE_CAPTION") || fail "$s: the notice did not show ($(program_report))"
transient=$(xprop -id "$notice" WM_TRANSIENT_FOR)
grep -q 'not found' <<<"$transient" || [ "$(($(awk '{print $NF}' <<<"$transient")))" -eq "$W" ] ||
  fail "$s: the notice is transient for another window than the main one: $transient"
wait_until 5 "skips_taskbar $notice" || fail "$s: the notice is on the taskbar ($(describe "$notice"))"
xprop -id "$notice" _NET_WM_ICON | grep -q 'Icon (' || fail "$s: the notice has no icon"
close_into_tray $s
still_true_after 1 "up $notice" || fail "$s: \"close\" took the notice along ($(describe "$notice"))"
left_click_back $s
wait_until 3 "active_is $W" || note "$s: the restored window is not the active one ($(active_window))"
still_true_after 1 "up $notice" || fail "$s: the notice is not on screen after the restore ($(describe "$notice"))"
wait_until 5 "skips_taskbar $notice" || fail "$s: the notice came onto the taskbar ($(describe "$notice"))"
note "$s: the notice stayed on screen through \"close\" and the restore"
stop_program
note "PASS"
