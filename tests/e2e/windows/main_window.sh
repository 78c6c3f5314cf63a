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

if [ "${TVL_E2E_UTS:-}" != 1 ]; then
  export TVL_E2E_UTS=1
  exec unshare -u -- bash "$0" "$@"
fi
hostname laptop

wine_begin "$@"

# --- the first start: the notice stands in front, its tick writes the marker -------------------
printf ' 0 \r\n 0 \r\n1\r\n1\r\n' >"$WORK/defaults.inf"
wine_start_program
window=$(e2e_wait_window "$E2E_CAPTION" 40) || fail "the main window did not show"
notice=$(e2e_wait_window "please read! (Tarvolink)" 20) || fail "the notice did not show"
note "main window $window, notice $notice"
sleep 1
# The notice stands in front of the main window.
stack=$(xprop -root _NET_CLIENT_LIST_STACKING | tr -d ',' | awk '{for (i = 5; i <= NF; i++) print $i}')
front=""
for id in $stack; do
  [ $((id)) -eq "$window" ] && front=main
  [ $((id)) -eq "$notice" ] && front=notice
done
[ "$front" = notice ] || fail "the notice is not in front of the main window"
note "the notice stands in front of the main window"

# The notice is centred on the screen.
eval "$(xdotool getwindowgeometry --shell "$notice")"
nw=$(xwininfo -id "$notice" | awk '/Width:/{print $2}')
centre_x=$((X + nw / 2))
{ [ $((centre_x - 512)) -le 8 ] && [ $((512 - centre_x)) -le 8 ]; } || fail "the notice's centre is at x $centre_x"

# Tick "do not show message again." and press "close" on the notice (Tab order: the box, then
# the button; keys reach the window that has the focus).
xdotool windowactivate --sync "$notice" 2>/dev/null || true
# The check box and the button of the notice, in pixels of their twips.
xdotool mousemove --window "$notice" 100 50 click 1  # on the text: the notice takes the focus
sleep 0.5
xdotool mousemove --window "$notice" 14 114 click 1
sleep 0.3
xdotool mousemove --window "$notice" 140 148 click 1
wait_for "[ -f \"\$WORK/showwarning.inf\" ]" 50 || { ls -la "$WORK"; import -window root /tmp/wtk/notice.png; fail "the notice wrote no marker"; }
[ "$(od -An -c "$WORK/showwarning.inf" | tr -s ' ')" = " d o n e \r \n" ] ||
  fail "the marker holds: $(od -An -c "$WORK/showwarning.inf")"
wait_for '! xdotool search --onlyvisible --name "^please read" >/dev/null 2>&1' 50 ||
  fail "the notice stayed open"
note "the notice's marker was written and the notice closed"

xdotool mousemove --window "$window" 300 250 click 1  # on the text: the window takes the focus
sleep 0.5

# --- the window's layout -------------------------------------------------------------------------
read -r width height < <(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
[ "$width x $height" = "484 x 423" ] || fail "client area $width x $height"
xdotool windowactivate --sync "$window" 2>/dev/null || true
sleep 1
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
xdotool mousemove --window "$window" 8 140 click 1
xdotool mousemove --window "$window" 17 262 click 1
sleep 0.5
xdotool mousemove --window "$window" 96 348 click 1
wait_for '[ "$(head -c 7 "$WORK/showwarning.inf")" = default ]' 50 ||
  fail "set all to defaults left the marker: $(od -An -c "$WORK/showwarning.inf")"
note "set all to defaults unticked both options"

# --- "close" stores the options as they are now, and sends the window away -----------------------
rm -f "$WORK/defaults.inf"
xdotool mousemove --window "$window" 200 348 click 1
wait_for '[ -f "$WORK/defaults.inf" ]' 50 || fail "close wrote no settings"
printf ' 0 \r\n 0 \r\n1\r\n1\r\n' | cmp -s - "$WORK/defaults.inf" ||
  fail "close wrote: $(od -An -c "$WORK/defaults.inf")"
wait_for '! main_window_shown' 50 || fail "the window stayed on the screen after close"
wine_program_runs || fail "the program ended on close"
note "close wrote the 16 bytes and sent the window away"

# --- hidden at start: "hide at startup." stored as on ------------------------------------------
wineserver -k
wineserver -w
printf ' 1 \r\n 0 \r\n1\r\n1\r\n' >"$WORK/defaults.inf"
wine_start_program
wait_for 'wine_program_runs' 100 || fail "the program did not start"
sleep 5
main_window_shown && fail "the window shows although hide at startup. is on"
wine_program_runs || fail "the program ended"
note "hide at startup. keeps the window away"
note "PASS"
