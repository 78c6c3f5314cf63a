#!/usr/bin/env bash
# The Windows program's main window under Wine and openbox, with "Enable fast connection ." off:
# its client area in pixels of the table's twips, colours at the places of the lights, the check
# boxes, the labels and the pictures (the same places as on Linux), the computer and user names
# in their labels; the first-run notice in front of it and its marker; "close" writing its 16
# bytes and sending the window away; "set all to defaults".
#
# Set TVL_SCREENSHOT to a file name to keep the window's screenshot there.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_lib.sh"

# A host name of our own, in a namespace of its own.
e2e_unshare TVL_E2E_UTS -u -- "$0" "$@"
hostname laptop

wine_begin "$@"

# --- the first start: the notice stands in front, its tick writes the marker -------------------
e2e_settings 0 0
rm "$WORK/showwarning.inf"
wine_start_program
window=$(e2e_wait_window "$E2E_CAPTION" 40) || fail "the main window did not show"
notice=$(e2e_wait_window "$E2E_NOTICE_CAPTION" 20) || fail "the notice did not show"
note "main window $window, notice $notice"
# The notice stands in front of the main window: it comes later in the stacking order.
front() {
  local id front=""
  for id in $(xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' |
    awk '{for (i = 5; i <= NF; i++) print $i}'); do
    [ $((id)) -eq "$window" ] && front=main
    [ $((id)) -eq "$notice" ] && front=notice
  done
  echo "$front"
}
wait_until 10 '[ "$(front)" = notice ]' || fail "the notice is not in front of the main window"
note "the notice stands in front of the main window"

# The notice is centred on the screen.
eval "$(xdotool getwindowgeometry --shell "$notice")"
nw=$(xwininfo -id "$notice" | awk '/Width:/{print $2}')
centre_x=$((X + nw / 2))
{ [ $((centre_x - 512)) -le 8 ] && [ $((512 - centre_x)) -le 8 ]; } || fail "the notice's centre is at x $centre_x"

# Tick "do not show message again." and press "close" on the notice.
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
xdotool windowactivate --sync "$notice" 2>/dev/null || true
e2e_click_control "$notice" msgstart.Label1 # on the text: the notice takes the focus
wait_until 5 "active $notice" || fail "the notice did not take the focus"
e2e_click_control "$notice" msgstart.Check1
sleep 0.3
e2e_click_control "$notice" msgstart.Command1
wait_until 5 '[ -f "$WORK/showwarning.inf" ]' || {
  ls -la "$WORK"
  import -window root "$E2E_DIR/notice.png"
  fail "the notice wrote no marker (the screen: $E2E_DIR/notice.png)"
}
[ "$(od -An -c "$WORK/showwarning.inf" | tr -s ' ')" = " d o n e \r \n" ] ||
  fail "the marker holds: $(od -An -c "$WORK/showwarning.inf")"
wait_until 5 '[ -z "$(e2e_windows "$E2E_NOTICE_CAPTION" --onlyvisible)" ]' ||
  fail "the notice stayed open"
note "the notice's marker was written and the notice closed"

e2e_click_control "$window" Label6 # on the text: the window takes the focus
wait_until 5 "active $window" || fail "the main window did not take the focus"

# --- the window's layout -------------------------------------------------------------------------
read -r width height < <(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
[ "$width x $height" = "484 x 423" ] || fail "client area $width x $height"
xdotool windowactivate --sync "$window" 2>/dev/null || true
wait_until 5 "active $window" || fail "the main window is not the active one"
shot="$E2E_DIR/main-window.png"
import -window "$window" "$shot"
[ -n "${TVL_SCREENSHOT:-}" ] && cp "$shot" "$TVL_SCREENSHOT"

# The face of controls without a colour of their own is the desktop's button face.
DEFAULT_FACE=$(wine reg query 'HKCU\Control Panel\Colors' /v ButtonFace 2>/dev/null | tr -d '\r' |
  awk '/ButtonFace/ {printf "%02X%02X%02X", $3, $4, $5}')
source "$here/../main_window_places.bash"
note "colours in place"

# The names: ink where the design texts stood, and not the design texts' ink.
ink_width() { # x y w h
  convert "$shot" -crop "$3x$4+$1+$2" +repage -colorspace gray -threshold 50% -format '%@' info: |
    sed 's/x.*//'
}
computer=$(ink_width 208 152 113 25)
user=$(ink_width 344 152 113 25)
{ [ "${computer:-0}" -gt 10 ] && [ "${user:-0}" -gt 10 ]; } || fail "no names shown ($computer, $user)"
[ "$computer" -ne "$user" ] || fail "the two names look alike"
note "the names show (ink $computer and $user px wide)"

# --- both options ticked, then "set all to defaults" unticks them and notes it -------------------
e2e_click_control "$window" Check2
e2e_click_control "$window" Check1
sleep 0.5
e2e_click_control "$window" Command1
wait_until 5 '[ "$(head -c 7 "$WORK/showwarning.inf")" = default ]' ||
  fail "set all to defaults left the marker: $(od -An -c "$WORK/showwarning.inf")"
note "set all to defaults unticked both options"

# --- "close" stores the options as they are now, and sends the window away -----------------------
rm -f "$WORK/defaults.inf"
e2e_click_control "$window" Command2
wait_until 5 '[ -f "$WORK/defaults.inf" ]' || fail "close wrote no settings"
e2e_settings_bytes 0 0 | cmp -s - "$WORK/defaults.inf" ||
  fail "close wrote: $(od -An -c "$WORK/defaults.inf")"
wait_until 5 '! main_window_shown' || fail "the window stayed on the screen after close"
wine_program_runs || fail "the program ended on close"
note "close wrote the 16 bytes and sent the window away"

# --- hidden at start: "hide at startup." stored as on ------------------------------------------
wineserver -k
wineserver -w
e2e_settings_bytes 1 0 >"$WORK/defaults.inf" # the notice's marker stays as "set all to defaults" left it
wine_start_program
wait_until 60 wine_program_runs || fail "the program did not start: $(tail -n 5 "$E2E_DIR/program.log")"
still_true_after 5 '! main_window_shown' || fail "the window shows although hide at startup. is on"
wine_program_runs || fail "the program ended"
note "hide at startup. keeps the window away"
note "PASS"
