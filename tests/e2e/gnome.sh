#!/usr/bin/env bash
# GNOME Shell on X11 as its users have it, run by the unprivileged user nobody inside this run's
# network namespace, each session on a bus and a virtual display of its own:
# - with the AppIndicator extension (the shell's own status notifier watcher and host): every
#   start before the shell and after it must show the icon (the item registered and staying so,
#   with the registrations again that the extension's dropped items take); the extension turned
#   off brings the window back minimized on the desktop's list, turned on again takes it back into
#   the tray; the item's Activate (what the extension sends on a double click) brings the window
#   back; the first-run notice is a window of its own, off the taskbar, with the program's icon,
#   and stays on screen; "close" and Activate rounds show the icon each time;
# - without any extension (vanilla GNOME, no tray at all): the minimize request that "close" makes,
#   and "hide at startup.", leave the window minimized on the desktop's list; the window manager's
#   close request unloads the window and the program ends, but not while the notice is open.
# The counts are printed ("-- icon shown: ..."), with whether the restored window became the active
# one. TVL_GNOME_BEFORE and TVL_GNOME_AFTER set how many starts before and after the shell (10 and
# 10), TVL_GNOME_ROUNDS the "close" rounds (5), TVL_GNOME_MODES the sessions (appindicator
# vanilla). "Enable fast connection ." stays off. The shell takes no input from xdotool here
# (neither clicks nor keys): the window manager is asked through its requests, and "close" is
# pressed through the accessibility bus.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/sni_lib.bash"

EXTENSION=ubuntu-appindicators@ubuntu.com

if [ "${TVL_E2E_GNOME:-}" != 1 ]; then
  e2e_user_begin gnome "$@"
  command -v gnome-shell >/dev/null || fail "gnome-shell is not installed"
  [ -d "/usr/share/gnome-shell/extensions/$EXTENSION" ] || fail "the AppIndicator extension is not installed"
  e2e_user_sessions "GNOME Shell" "${TVL_GNOME_MODES:-appindicator vanilla}" TVL_E2E_GNOME=1 \
    TVL_E2E_BUS=1 TVL_GNOME_BEFORE="${TVL_GNOME_BEFORE:-10}" \
    TVL_GNOME_AFTER="${TVL_GNOME_AFTER:-10}" TVL_GNOME_ROUNDS="${TVL_GNOME_ROUNDS:-5}"
fi

# --- inside the session's bus, as the unprivileged user ---------------------------------------
PROGRAM=$1
MODE=$TVL_E2E_MODE
export XDG_RUNTIME_DIR="$E2E_DIR/runtime" XDG_CONFIG_HOME="$HOME/.config"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
# The shell's settings in a file of the session's own, which every process of it reads.
export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=keyfile XDG_SESSION_TYPE=x11
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
# The tray's log says how often the program registered its item.
export QT_LOGGING_RULES="tarvolink.tray.debug=true"
e2e_find_tools
trap e2e_cleanup EXIT
e2e_xvfb
ROOT=$(($(timeout 5 xwininfo -root | awk '/Window id:/ {print $4}')))

# The shell ends in its login manager's code without a system bus: a stand-in of the session's
# own.
dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/system_bus" --nofork \
  >"$E2E_DIR/system_bus.log" 2>&1 &
E2E_PIDS+=($!)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/system_bus"
gsettings set org.gnome.desktop.interface enable-hot-corners false
# Animations drawn in software take long, and a window being animated takes no clicks.
gsettings set org.gnome.desktop.interface enable-animations false
gsettings set org.gnome.shell disable-user-extensions false
set_extension() { # on|off
  if [ "$1" = on ]; then
    gsettings set org.gnome.shell enabled-extensions "['$EXTENSION']"
  else
    gsettings set org.gnome.shell enabled-extensions "[]"
  fi
}

SHELL_PID=""
start_shell() {
  LIBGL_ALWAYS_SOFTWARE=1 gnome-shell --x11 --replace --sm-disable >>"$E2E_DIR/shell.log" 2>&1 &
  SHELL_PID=$!
  E2E_PIDS+=("$SHELL_PID")
  wait_until 90 e2e_wm_ready || { tail -n 30 "$E2E_DIR/shell.log" >&2; fail "the shell did not start"; }
  if [ "$MODE" = appindicator ]; then
    wait_until 60 e2e_sni_host_ready || fail "the extension did not register as host"
  fi
  # The shell starts in its overview, which takes every click: leave it.
  wait_until 60 overview_left || fail "the shell stayed in its overview"
}
overview_left() {
  gdbus call --session -d org.gnome.Shell -o /org/gnome/Shell \
    -m org.freedesktop.DBus.Properties.Set org.gnome.Shell OverviewActive '<false>' >/dev/null 2>&1
  gdbus call --session -d org.gnome.Shell -o /org/gnome/Shell \
    -m org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive 2>/dev/null |
    grep -q false
}
stop_shell() {
  kill "$SHELL_PID" 2>/dev/null || true
  wait_until 10 '! kill -0 "$SHELL_PID" 2>/dev/null' || kill -9 "$SHELL_PID" 2>/dev/null || true
  wait "$SHELL_PID" 2>/dev/null || true
  wait_until 10 '! e2e_wm_ready' || true
}

# --- looking at windows -------------------------------------------------------------------------

main_window() { e2e_main_windows | head -n 1; }
notice_window() { e2e_windows "$E2E_NOTICE_CAPTION" | head -n 1; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
on_taskbar() { ! xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q SKIP_TASKBAR; }
# Minimized: GNOME Shell keeps a minimized window mapped, in the normal state with the hidden one.
iconic() {
  case "$(window_state "$1")" in
    Iconic) return 0 ;;
    Normal) xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN ;;
    *) return 1 ;;
  esac
}
# The window is minimized and listed by the desktop: the user gets it back from there.
listed_minimized() { iconic "$1" && on_taskbar "$1"; }
up() { viewable "$1" && [ "$(window_state "$1")" = Normal ] && ! iconic "$1"; }
# The functions of the window's frame (the second field of its Motif hints).
frame_functions() { xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null | awk -F'[=,]' '{print $3 + 0}'; }
# What the window manager holds of a window, for a failure's message.
describe() {
  [ -n "$1" ] || { echo "no window"; return; }
  echo "state $(window_state "$1"), $(xprop -id "$1" _NET_WM_STATE _MOTIF_WM_HINTS 2>&1 | tr '\n' ' ')"
}
offers_minimize_and_close() {
  local f
  f=$(frame_functions "$1")
  [ -n "$f" ] && [ $((f & 0x8)) -ne 0 ] && [ $((f & 0x20)) -ne 0 ]
}

# "close" pressed through the accessibility bus, as a screen reader's user does: the shell takes
# no clicks from xdotool here, and a window manager's minimize is not offered while a tray is.
# Another program's window, which the window manager is asked to activate before each restore.
OTHER=""
start_other() {
  [ -n "$OTHER" ] && return
  xmessage -name other -geometry 300x80+0+600 "another program" >/dev/null 2>&1 &
  E2E_PIDS+=($!)
  OTHER=$(timeout 10 xdotool search --sync --onlyvisible --classname '^other$' | head -n 1) ||
    fail "the other window did not show"
}
# The shell follows the input focus given to a window, as a click gives it. On this virtual
# display it handles no request to activate a window at all (_NET_ACTIVE_WINDOW: neither wmctrl's
# nor xdotool's, nor one from a pager with the server's time of now, nor the program's), so
# whether the restored window becomes the active one is counted and printed, not required.
focus_other() {
  xdotool windowfocus "$OTHER" 2>/dev/null
  wait_until 3 "active_is $OTHER"
}

# The program may not be on the bus yet.
press_close_button() { /usr/bin/python3 "$here/a11y_tree.py" tarvolink --press close >/dev/null 2>&1; }
close_window() { wait_until 20 press_close_button || fail "no \"close\" on the accessibility bus"; }

# Starts the program with "hide at startup." stored as HIDE and the notice dismissed (NOTICE
# "notice": due), in a fresh working directory.
start_program() { fresh_start "$@"; } # NAME HIDE [notice]

# --- with the AppIndicator extension ------------------------------------------------------------

# The icon is shown: the item is registered with the extension and stays so for 3 s. The extension
# drops an item now and then while it builds its view of it: when the watch of the item's bus name
# reports the name after the item's properties were read, it forgets the properties and fails to
# read them again ("Argument two may not be null"). The program registers a dropped item again,
# after pauses of 1, 2 and then 4 s, so the item is given the time of those registrations.
icon_shown() { wait_until 40 'one_item && still_true_after 3 one_item'; }
# How often the running program has registered its item again so far (from its tray log).
registered_again() {
  grep -c "StatusNotifierItem-$PID-[0-9]*\" registers again" "$E2E_DIR/program.log" || true
}
# The item's Activate. The extension lists an item by its bus name alone when it sits at the
# usual path.
activate_item() {
  local item bus path=/StatusNotifierItem
  item=$(e2e_sni_items | head -n 1)
  # An item the extension dropped is still there under the name the program registered it by.
  [ -n "$item" ] || item="org.kde.StatusNotifierItem-$PID-1"
  bus=${item%%/*}
  [[ "$item" == */* ]] && path="/${item#*/}"
  gdbus call --session -d "$bus" -o "$path" -m org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
}
# What the extension logged about failing items, for a failure's message.
extension_errors() { grep -c 'may not be null' "$E2E_DIR/shell.log" || true; }
e2e_failure_report() {
  e2e_program_report
  echo "--- the shell's log, its last 30 lines"
  tail -n 30 "$E2E_DIR/shell.log" 2>/dev/null || true
}

# Counts a start as showing the icon (and how many registrations it took), or as leaving the
# window within reach (shown, or minimized on the desktop's list) although no icon is shown, or as
# neither: a hidden window with no icon. The counts are printed; every start must show the icon.
SHOWN=0
AGAIN=0
OUT_OF_REACH=0
count_start() { # NAME
  local w again
  if icon_shown; then
    SHOWN=$((SHOWN + 1))
    again=$(registered_again)
    [ "$again" -eq 0 ] || note "$1: the icon is shown after $again more registrations"
    AGAIN=$((AGAIN + again))
    return
  fi
  w=$(main_window)
  if [ -n "$w" ] && { viewable "$w" || listed_minimized "$w"; }; then
    note "$1: no icon, the window is within reach"
  else
    OUT_OF_REACH=$((OUT_OF_REACH + 1))
    note "$1: no icon and no window (the extension's errors: $(extension_errors))"
    e2e_failure_report
  fi
}
starts_counted() { # WHEN STARTS
  note "icon shown: $SHOWN of $2 starts $1 the shell ($AGAIN more registrations); out of reach: $OUT_OF_REACH"
  [ "$SHOWN" -eq "$2" ] || fail "the icon was not shown at every start $1 the shell"
  SHOWN=0
  AGAIN=0
  OUT_OF_REACH=0
}

gnome_with_extension() {
  set_extension on
  local i s
  for i in $(seq "$TVL_GNOME_BEFORE"); do
    s="before_shell_$i"
    start_program "$s" 1
    start_shell
    count_start "$s"
    stop_program
    stop_shell
  done
  starts_counted before "$TVL_GNOME_BEFORE"

  start_shell
  for i in $(seq "$TVL_GNOME_AFTER"); do
    s="after_shell_$i"
    start_program "$s" 1
    count_start "$s"
    stop_program
    wait_until 5 no_item || fail "$s: the item outlived the program"
  done
  starts_counted after "$TVL_GNOME_AFTER"

  # The extension off: no tray; the window comes back minimized on the desktop's list. On again:
  # into the tray.
  s=extension_off_on
  start_program $s 1
  icon_shown || fail "$s: no icon at first ($(item_count) items; the extension's errors: $(extension_errors))"
  set_extension off
  local w=""
  wait_until 20 'w=$(main_window); [ -n "$w" ] && listed_minimized "$w"' ||
    fail "$s: with the extension off the window is not minimized on the desktop's list ($(describe "$w"))"
  offers_minimize_and_close "$w" || fail "$s: no minimize and close for the desktop without a tray"
  set_extension on
  wait_until 30 e2e_sni_host_ready || fail "$s: the extension did not come back"
  wait_until 20 "one_item && ! viewable $w" || fail "$s: with the extension back the window is not in the tray"
  offers_minimize_and_close "$w" && fail "$s: the frame keeps the minimize and close with a tray"
  note "$s: minimized on the list without the extension, in the tray with it"
  stop_program

  # The item's Activate (the extension's double click) brings the window back; the notice is a
  # window of its own, off the taskbar, with the program's icon, and stays on screen meanwhile.
  s=activate_and_notice
  start_program $s 1 notice
  local notice
  notice=$(e2e_wait_window "$E2E_NOTICE_CAPTION") || fail "$s: the notice did not show"
  xprop -id "$notice" WM_TRANSIENT_FOR | grep -q 'not found' ||
    fail "$s: the notice is transient: $(xprop -id "$notice" WM_TRANSIENT_FOR)"
  on_taskbar "$notice" && fail "$s: the notice does not ask to stay off the taskbar"
  xprop -id "$notice" _NET_WM_ICON | grep -q 'Icon (' || fail "$s: the notice has no icon"
  icon_shown || note "$s: no icon (the extension's errors: $(extension_errors)); Activate goes to the item all the same"
  activate_item
  wait_until 10 'w=$(main_window); [ -n "$w" ] && up "$w"' || fail "$s: Activate did not bring the window back"
  if wait_until 3 "active_is $w"; then note "$s: the restored window is the active one"; else
    note "$s: the restored window is not the active one ($(active_window))"
  fi
  up "$notice" || fail "$s: the notice left the screen"
  stop_program

  # "close" and restore rounds: "close" takes the window into the tray (the icon is shown, with
  # the registrations it takes), the item's Activate brings it back and the icon goes.
  s=close_restore
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  start_program $s 0
  unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON
  w=$(e2e_wait_window "$E2E_CAPTION") || fail "$s: the main window did not show"
  wait_until 10 "up $w" || fail "$s: the main window is not up ($(describe "$w"))"
  local round shown=0 active=0 measured=0 other before
  start_other
  for round in $(seq "$TVL_GNOME_ROUNDS"); do
    before=$(registered_again)
    close_window "$w"
    wait_until 5 "! viewable $w" || fail "$s: \"close\" left the window on screen ($(describe "$w"))"
    if icon_shown; then shown=$((shown + 1)); else
      note "$s: round $round: no icon ($(item_count) items; the extension's errors: $(extension_errors))"
    fi
    [ "$(registered_again)" -eq "$before" ] ||
      note "$s: round $round: the icon is shown after $(($(registered_again) - before)) more registrations"
    # Measured only when the other window is the active one before the restore.
    other=0
    if focus_other; then other=1; else note "$s: round $round: the other window is not the active one"; fi
    activate_item
    wait_until 10 "up $w" || fail "$s: round $round: Activate did not bring the window back"
    if [ "$other" = 1 ]; then
      measured=$((measured + 1))
      if wait_until 3 "active_is $w"; then active=$((active + 1)); else
        note "$s: round $round: the restored window is not the active one ($(active_window))"
      fi
    fi
    wait_until 5 no_item || fail "$s: round $round: the item outlived the restore"
  done
  note "$s: the icon shown in $shown of $TVL_GNOME_ROUNDS \"close\" rounds, the window restored each time; after the other window had been the active one, the restored window became the active one in $active of $measured rounds"
  [ "$shown" -eq "$TVL_GNOME_ROUNDS" ] || fail "$s: the icon was not shown in every round"
  stop_program
  stop_shell
}

# --- without any extension ---------------------------------------------------------------------

gnome_vanilla() {
  set_extension off
  start_shell
  local s w
  # The window manager's minimize request is the one "close" makes; it is honoured, and the window
  # stays on the desktop's list.
  s=vanilla_minimize
  start_program $s 0
  w=$(e2e_wait_window "$E2E_CAPTION") || fail "$s: the main window did not show"
  offers_minimize_and_close "$w" || fail "$s: no minimize and close for the desktop without a tray"
  # Once the window manager holds the window (and has focused it).
  wait_until 10 "xprop -id $w _NET_WM_STATE | grep -q FOCUSED" || fail "$s: the window was never focused"
  xdotool windowminimize "$w"
  wait_until 5 "listed_minimized $w" ||
    fail "$s: the window was not minimized onto the desktop's list ($(describe "$w"))"
  still_true_after 1 "listed_minimized $w" || fail "$s: the window left the list ($(describe "$w"))"
  stop_program

  s=vanilla_hidden_start
  start_program $s 1
  wait_until 20 'w=$(main_window); [ -n "$w" ] && listed_minimized "$w"' ||
    fail "$s: \"hide at startup.\" did not leave the window minimized on the list" \
      "($(describe "$(main_window)"); the window list: $(xprop -root _NET_CLIENT_LIST 2>&1))"
  stop_program

  # The window manager's close request (what Alt+F4 and "Quit" make it do; xdotool's keys do not
  # reach the shell here) unloads the window; the program ends, though not while the notice is
  # open.
  s=vanilla_close_request
  start_program $s 0
  w=$(e2e_wait_window "$E2E_CAPTION") || fail "$s: the main window did not show"
  wmctrl -i -c "$w"
  expect_end "$s"
  note "$s: the close request ended the program"

  s=vanilla_close_request_with_notice
  start_program $s 0 notice
  w=$(e2e_wait_window "$E2E_CAPTION") || fail "$s: the main window did not show"
  local notice
  notice=$(e2e_wait_window "$E2E_NOTICE_CAPTION") || fail "$s: the notice did not show"
  wmctrl -i -c "$w"
  wait_until 5 "! viewable $w" || fail "$s: the close request left the main window"
  still_true_after 1 '! process_gone' || fail "$s: the program ended with the notice open"
  stop_program
  stop_shell
}

case "$MODE" in
  appindicator) gnome_with_extension ;;
  vanilla) gnome_vanilla ;;
esac
note "PASS"
