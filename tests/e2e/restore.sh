#!/usr/bin/env bash
# Coming back from the tray after "close", many times over, against a real XEmbed tray host under
# a window manager: through the popup menu's "&Restore Window" and through the left double click.
# Each time the window must come back and stay: viewable after a short settle, in the normal state,
# with the icon present after the menu and gone after the double click. Another window has the
# focus before each way back; the window that came back must be the active one. TVL_E2E_WM=xfwm4
# runs the same under xfwm4 instead of openbox.
# Runs inside its own network namespace; "Enable fast connection ." stays off throughout.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_begin "$@"

ROUNDS=${TVL_RESTORE_ROUNDS:-20}

# The window is mapped and viewable, and the window manager holds it in the normal state.
window_up() {
  xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' &&
    xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Normal'
}

# "close", then waits until the window is in the tray with one icon.
to_tray() { # scenario round window
  press_close "$3"
  wait_until 5 hidden || fail "$1 round $2: \"close\" left the window shown"
  wait_until 5 one_icon || fail "$1 round $2: after \"close\", $(icon_count) icons instead of one"
}

# The window came back and stays back: viewable now and after a settle in real time.
expect_back() { # scenario round window icons
  wait_until 5 "window_up $3" || fail "$1 round $2: the window did not come back"
  still_true_after 0.5 "window_up $3" || fail "$1 round $2: the window came back and went away again"
  main_window_shown || fail "$1 round $2: the window is not shown after settling"
  [ "$(icon_count)" -eq "$4" ] || fail "$1 round $2: $(icon_count) icons instead of $4"
  wait_until 3 "active_is $3" || fail "$1 round $2: the window came back, but $(active_window) is active"
}

# Another program's window, which has the focus before each way back.
xmessage -name other -geometry 300x80+0+660 "another program" >/dev/null 2>&1 &
E2E_PIDS+=($!)
OTHER=$(timeout 10 xdotool search --sync --onlyvisible --classname '^other$' | head -n 1) ||
  fail "the other window did not show"
# A click into the other window's text (away from its button) gives it the focus, as a user does.
focus_other() { # scenario round
  local ox oy
  ox=$(xwininfo -id "$OTHER" | awk '/Absolute upper-left X:/ {print $4}')
  oy=$(xwininfo -id "$OTHER" | awk '/Absolute upper-left Y:/ {print $4}')
  xdotool mousemove --sync $((ox + 8)) $((oy + 8)) click 1
  wait_until 3 "active_is $OTHER" || fail "$1 round $2: the other window did not take the focus"
}

e2e_start_tray
TRAYER_BG=$(e2e_pixel 1023 31)

# Ways back from the tray, at round $2 of scenario $1.
by_menu() {
  open_menu "$1 round $2"
  xdotool key r
}
by_double_click() {
  wait_icon_painted "$1 round $2"
  xdotool mousemove --sync "$ICON_X" "$ICON_Y" click --repeat 2 --delay 80 1
}

# restore_rounds NAME WAY ICONS: "close" and back by WAY, ROUNDS times; ICONS icons after each.
restore_rounds() {
  local s=$1 way=$2 icons=$3 w
  note "$s: $ROUNDS rounds"
  fresh_start "$s" 0
  w=$(e2e_wait_window "$E2E_CAPTION") || fail "$s: the main window did not show"
  wait_until 10 one_icon || fail "$s: $(icon_count) icons instead of one"
  wait_icon_painted "$s"
  for round in $(seq "$ROUNDS"); do
    to_tray "$s" "$round" "$w"
    focus_other "$s" "$round"
    "$way" "$s" "$round"
    expect_back "$s" "$round" "$w" "$icons"
  done
  stop_program
}

restore_rounds menu_restore by_menu 1
restore_rounds double_click_restore by_double_click 0
note "the window came back as the active one in every round (${TVL_E2E_WM:-openbox})"
note "PASS"
