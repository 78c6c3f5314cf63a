#!/usr/bin/env bash
# The first start, with the notice due, under a window manager: the notice stands in front of the
# main window shown after it, without being kept on top; both windows ask the window manager for a
# title bar without the window menu and the minimize, maximize and close buttons.
#
# Set TVL_SCREENSHOT to a file name to keep the screen's screenshot there.
# Runs inside its own network namespace; "Enable fast connection ." stays off throughout.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_begin "$@"

# Client windows from the bottom of the stack to its top, as the window manager keeps them.
stacking() {
  xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g' | tr ' ' '\n' |
    while read -r w; do [ -n "$w" ] && echo $((w)); done
}
# Succeeds when window $1 stands above window $2.
above() {
  local order
  order=$(stacking | tr '\n' ' ')
  local a b
  a=$(awk -v w="$1" '{for (i = 1; i <= NF; i++) if ($i == w) print i}' <<<"$order")
  b=$(awk -v w="$2" '{for (i = 1; i <= NF; i++) if ($i == w) print i}' <<<"$order")
  [ -n "$a" ] && [ -n "$b" ] && [ "$a" -gt "$b" ]
}

# Option off, notice due: no showwarning.inf.
e2e_settings 0 0
rm "$WORK/showwarning.inf"
e2e_start_program
main=$(e2e_wait_window "$E2E_CAPTION") || fail "the main window did not show"
notice=$(e2e_wait_window "$E2E_NOTICE_CAPTION") || fail "the notice did not show"
note "main window $main, notice $notice"

# Raised once: the notice is in front of the main window.
wait_until 10 "above $notice $main" || fail "the notice is behind the main window: $(stacking | tr '\n' ' ')"
xprop -id "$notice" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE && fail "the notice is kept on top"
note "the notice stands in front of the main window"

# The frame: border and title, nothing else (Motif hints: flags, functions, decorations, ...).
for w in "$main" "$notice"; do
  hints=$(xprop -id "$w" _MOTIF_WM_HINTS | sed -n 's/.* = //p')
  IFS=', ' read -r flags _ decorations _ <<<"$hints"
  [ $((flags & 2)) -ne 0 ] || fail "window $w asks for no decorations: $hints"
  [ $((decorations)) -eq $((0x2 | 0x8)) ] || fail "window $w asks for decorations $decorations"
done
note "both windows ask for a title bar alone"

shot="$E2E_DIR/first-start.png"
import -window root "$shot"
[ -n "${TVL_SCREENSHOT:-}" ] && cp "$shot" "$TVL_SCREENSHOT"

# Not kept in front: the main window, clicked, comes over the notice.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --sync $((X + 10)) $((Y + 200)) click 1
wait_until 3 "above $main $notice" || fail "the notice stays in front of the main window"
note "clicked, the main window comes in front"

kill "$(e2e_program_pid)"
note "PASS"
