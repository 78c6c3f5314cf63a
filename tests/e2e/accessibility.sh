#!/usr/bin/env bash
# What a screen reader finds of the program on the accessibility bus: the main window as a frame,
# the first-run notice as a dialog, every control that takes the focus named by what it is or
# does (tests/e2e/a11y_tree.py --check); then every action of both windows from the keyboard
# alone, followed through the control the bus reports as focused: the notice's tick and "close",
# the lights' arrows, the check boxes' Space, the product page, "set all to defaults" and "close"
# pressed with Enter.
#
# Set TVL_A11Y_TREE to a file name to keep the walk of both windows there.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

e2e_begin_session "$@"
# The session of a user of a screen reader: the toolkit speaks to the accessibility bus.
unset NO_AT_BRIDGE GTK_A11Y
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.a11y.Bus.GetAddress >/dev/null ||
  fail "no accessibility bus"
python=/usr/bin/python3
walker=("$python" "$here/a11y_tree.py" tarvolink)

# The URL handler the program finds on its path notes what it opens.
mkdir -p "$E2E_DIR/bin"
cat >"$E2E_DIR/bin/xdg-open" <<EOS
#!/bin/sh
printf '%s\n' "\$@" >"$E2E_DIR/opened.tmp" && mv "$E2E_DIR/opened.tmp" "$E2E_DIR/opened"
EOS
chmod +x "$E2E_DIR/bin/xdg-open"
export PATH="$E2E_DIR/bin:$PATH"

# The first start: the notice comes up in front of the main window.
e2e_settings 0 0
rm "$WORK/showwarning.inf"
e2e_start_program
window=$(e2e_wait_window "$E2E_CAPTION") || fail "the main window did not show"
notice=$(e2e_wait_window "$E2E_NOTICE_CAPTION") || fail "the notice did not show"
tree="$E2E_DIR/tree.txt"
both_windows() {
  "${walker[@]}" >"$tree" 2>&1
  grep -q "^[a-z ]* name='$E2E_CAPTION'" "$tree" && grep -q "^[a-z ]* name='$E2E_NOTICE_CAPTION'" "$tree"
}
wait_until 20 both_windows || {
  cat "$tree"
  fail "the two windows are not on the accessibility bus"
}
"${walker[@]}" --check >"$tree" 2>&1 || {
  cat "$tree"
  fail "a screen reader stumbles on the windows (above)"
}
[ -n "${TVL_A11Y_TREE:-}" ] && cp "$tree" "$TVL_A11Y_TREE"
note "both windows' trees pass: $(grep -c . "$tree") accessibles"

# --- the keyboard alone ---------------------------------------------------------------------------
focus_is() { [ "$("${walker[@]}" --focused 2>/dev/null)" = "$1" ]; }
# key KEY EXPECTED: presses KEY in the active window and waits until the focus is on EXPECTED
# ("role:name").
key() {
  xdotool key --clearmodifiers "$1"
  wait_until 10 "focus_is $(printf %q "$2")" ||
    fail "after $1 the focus is on '$("${walker[@]}" --focused 2>&1)', not '$2'"
}
# checked NAME: the control called NAME is ticked or chosen.
checked() {
  local walked
  walked=$("${walker[@]}" 2>&1)
  grep -q "^  [a-z ]* name='$1' .*[=,]checked\(,\|$\)" <<<"$walked"
}
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
xdotool windowactivate "$notice" 2>/dev/null || true
wait_until 10 "active $notice" || fail "the notice did not take the focus"

close_button="push button:close"
tick="check box:do not show message again."
wait_until 10 "focus_is $(printf %q "$close_button")" || fail "the notice starts elsewhere"
key Tab "$tick"
xdotool key space
wait_until 5 'checked "do not show message again."' ||
  fail "Space did not tick the notice's box"
key shift+Tab "$close_button"
xdotool key Return
wait_until 10 '[ -f "$WORK/showwarning.inf" ]' || fail "Enter on \"close\" did not dismiss the notice"
wait_until 10 '[ -z "$(e2e_windows "$E2E_NOTICE_CAPTION" --onlyvisible)" ]' ||
  fail "the notice stayed open"
note "the notice: ticked with Space, dismissed with Enter"

xdotool windowactivate "$window" 2>/dev/null || true
wait_until 10 "active $window" || fail "the main window did not take the focus"
product="push button:Open the product page"
banner="image:Tarvolink banner"
defaults="push button:set all to defaults"
close="push button:close"
fast="check box:Enable fast connection ."
hide="check box:hide at startup."
wait_until 10 "focus_is $(printf %q "$product")" ||
  fail "the main window starts on '$("${walker[@]}" --focused)'"

xdotool key Return
wait_until 10 'grep -qx "http://www.tarvolink.example/TVL.html" "$E2E_DIR/opened" 2>/dev/null' ||
  fail "Enter on the picture button did not open the product page"
note "Enter on the picture button opened the product page"

# The lights, one stop before the picture button: Space chooses one, the arrows step through them.
key shift+Tab "radio button:Activity light 5"
xdotool key space
wait_until 5 'checked "Activity light 5"' || fail "Space did not choose the light"
key Left "radio button:Activity light 4"
wait_until 5 'checked "Activity light 4"' || fail "the light taken with an arrow key is not chosen"
key Right "radio button:Activity light 5"
wait_until 5 'checked "Activity light 5"' || fail "the light taken with an arrow key is not chosen"
note "the arrows step through the lights"

key Tab "$product"
key Tab "$banner"
key Tab "$defaults"
key Tab "$close"
key Tab "$fast"
key Tab "$hide"
xdotool key space
wait_until 5 'checked "hide at startup."' || fail "Space did not tick \"hide at startup.\""
key shift+Tab "$fast"
xdotool key space
wait_until 5 'checked "Enable fast connection ."' || fail "Space did not tick \"Enable fast connection .\""
note "Space ticks both options"
key shift+Tab "$close"
key shift+Tab "$defaults"
xdotool key Return
wait_until 10 '[ "$(head -c 7 "$WORK/showwarning.inf")" = default ]' ||
  fail "Enter on \"set all to defaults\" did not set them"
wait_until 5 '! checked "hide at startup." && ! checked "Enable fast connection ."' ||
  fail "\"set all to defaults\" left an option ticked"
note "Enter on \"set all to defaults\" unticked both options"

key Tab "$close"
rm -f "$WORK/defaults.inf"
xdotool key Return
wait_until 10 '[ -f "$WORK/defaults.inf" ]' || fail "Enter on \"close\" stored no settings"
e2e_settings_bytes 0 0 | cmp -s - "$WORK/defaults.inf" ||
  fail "close wrote: $(od -An -c "$WORK/defaults.inf")"
wait_until 10 '[ -z "$(e2e_windows "$E2E_CAPTION" --onlyvisible)" ]' ||
  fail "the window stayed on the screen after Enter on \"close\""
note "Enter on \"close\" stored the options and sent the window away"
note "PASS"
