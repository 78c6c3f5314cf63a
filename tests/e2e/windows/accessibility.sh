#!/usr/bin/env bash
# What a screen reader on Windows finds of the program under Wine (tvl_msaa_tree.exe --check): every
# visible control that takes the focus has a name, none is named after the control itself. Wine
# gives every child window the role "client", so names are what can be checked here. Then both
# windows from the keyboard alone, followed through the control that has the focus: the notice's
# tick with Space and its "close" with Enter; in the main window the lights' arrows, Space on
# "hide at startup." and Enter on "set all to defaults" and "close".
#
# Set TVL_A11Y_TREE to a file name to keep the walk of both windows there.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_lib.sh"

wine_begin "$@"
walker=(wine "$(dirname "$PROGRAM")/tvl_msaa_tree.exe")
[ -f "${walker[1]}" ] || fail "no tvl_msaa_tree.exe beside the program (it is built with the tests)"
walk() { "${walker[@]}" "$@" 8>&- 9>&- 2>>"$E2E_DIR/walker.log" | tr -d '\r'; }

# The first start: the notice comes up in front of the main window.
e2e_settings 0 0
rm "$WORK/showwarning.inf"
wine_start_program
window=$(e2e_wait_window "$E2E_CAPTION" 40) || fail "the main window did not show"
notice=$(e2e_wait_window "$E2E_NOTICE_CAPTION" 20) || fail "the notice did not show"
tree="$E2E_DIR/tree.txt"
walk --check >"$tree" || {
  cat "$tree"
  fail "a screen reader stumbles on the windows (above)"
}
[ -n "${TVL_A11Y_TREE:-}" ] && cp "$tree" "$TVL_A11Y_TREE"
note "both windows' trees pass: $(grep -c . "$tree") objects"

# --- the keyboard alone ---------------------------------------------------------------------------
focus_is() { [ "$(walk --focused)" = "$1" ]; }
# key KEY EXPECTED: presses KEY and waits until the focus is on EXPECTED ("Class name").
key() {
  xdotool key --clearmodifiers "$1"
  wait_until 20 "focus_is $(printf %q "$2")" ||
    fail "after $1 the focus is on '$(walk --focused)', not '$2'"
}
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
xdotool windowactivate "$notice" 2>/dev/null || true
wait_until 10 "active $notice" || fail "the notice did not take the focus"
# The notice starts with the focus on itself or on "close"; Tab comes to "close" first.
focus_is "Button close" || key Tab "Button close"
key Tab "Button do not show message again."
xdotool key space
key shift+Tab "Button close"
xdotool key Return
wait_until 10 '[ -f "$WORK/showwarning.inf" ]' || fail "Enter on \"close\" did not dismiss the notice"
[ "$(od -An -c "$WORK/showwarning.inf" | tr -s ' ')" = " d o n e \r \n" ] ||
  fail "Space did not tick the notice's box: the marker holds $(od -An -c "$WORK/showwarning.inf")"
wait_until 10 '[ -z "$(e2e_windows "$E2E_NOTICE_CAPTION" --onlyvisible)" ]' ||
  fail "the notice stayed open"
note "the notice: ticked with Space, dismissed with Enter"

xdotool windowactivate "$window" 2>/dev/null || true
wait_until 10 "active $window" || fail "the main window did not take the focus"
banner="TarvolinkPicture Tarvolink banner"
defaults="Button set all to defaults"
close="Button close"
fast="Button Enable fast connection ."
hide="Button hide at startup."
# From "set all to defaults": Tab along to "hide at startup.", Space ticks it, and Shift+Tab comes
# back to "close".
tick_hide_and_back() {
  key Tab "$close"
  key Tab "$fast"
  key Tab "$hide"
  xdotool key space
  key shift+Tab "$fast"
  key shift+Tab "$close"
}
# Wherever the focus starts, Tab comes round to the banner.
for _ in $(seq 20); do
  focus_is "$banner" && break
  xdotool key Tab
done
wait_until 10 "focus_is $(printf %q "$banner")" || fail "Tab never reaches the banner"

# The lights are the stop before the picture button, which is the stop before the banner.
key shift+Tab "Button Open the product page"
key shift+Tab "Button Activity light 1"
key Right "Button Activity light 2"
key Left "Button Activity light 1"
key Tab "Button Open the product page"
key Tab "$banner"
note "the arrows step through the lights"

key Tab "$defaults"
tick_hide_and_back
key shift+Tab "$defaults"
xdotool key Return
wait_until 10 '[ "$(head -c 7 "$WORK/showwarning.inf")" = default ]' ||
  fail "Enter on \"set all to defaults\" did not set them"
note "Enter on \"set all to defaults\""

tick_hide_and_back
rm -f "$WORK/defaults.inf"
xdotool key Return
wait_until 10 '[ -f "$WORK/defaults.inf" ]' || fail "Enter on \"close\" stored no settings"
e2e_settings_bytes 1 0 | cmp -s - "$WORK/defaults.inf" ||
  fail "Space on \"hide at startup.\" and Enter on \"close\" wrote: $(od -An -c "$WORK/defaults.inf")"
wait_until 10 '[ -z "$(e2e_windows "$E2E_CAPTION" --onlyvisible)" ]' ||
  fail "the window stayed on the screen after Enter on \"close\""
note "Space ticked \"hide at startup.\", Enter on \"close\" stored it and sent the window away"
note "PASS"
