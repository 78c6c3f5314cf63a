#!/usr/bin/env bash
# The main window on a virtual display, with "Enable fast connection ." off: colours at the places
# of the lights, the check boxes, the labels and the pictures; the computer and user names in their
# labels; the picture button opening the product page through the desktop's URL handler; the
# taskbar entry leaving and coming back while a window is shown.
#
# Set TVL_SCREENSHOT to a file name to keep the window's screenshot there.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

# A host name of our own, in a namespace of its own, so that the label's text is known.
e2e_unshare TVL_E2E_UTS -u -- "$0" "$@"
host=laptop
hostname "$host"
user=$(id -un)

e2e_begin "$@"
bindir=$(dirname "$PROGRAM")

# The taskbar entry, with the toolkit's own test on this display and window manager.
if [ -x "$bindir/tvl_toolkit_qt_tests" ]; then
  # A sanitized build: the session bus library keeps a buffer to the end, which is not ours.
  printf 'leak:libdbus-1.so\n' >"$E2E_DIR/lsan.supp"
  LSAN_OPTIONS="suppressions=$E2E_DIR/lsan.supp" QT_QPA_PLATFORM=xcb "$bindir/tvl_toolkit_qt_tests" \
    --gtest_filter='MainWindowTest.TaskbarEntryComesAndGoesWhileTheWindowIsShown:WindowFrameTest.*' \
    >"$E2E_DIR/taskbar.log" 2>&1 || { cat "$E2E_DIR/taskbar.log"; fail "the toolkit's X11 tests failed"; }
  grep -q '^\[  PASSED  \] 5 tests' "$E2E_DIR/taskbar.log" || fail "the toolkit's X11 tests did not run"
  if grep -q 'SKIPPED' "$E2E_DIR/taskbar.log"; then fail "the toolkit's X11 tests were skipped"; fi
  note "the taskbar entry leaves and comes back while the window is shown; the frames' hints hold; minimized is read as the window managers say it"
fi

# Option off, notice already dismissed.
e2e_settings 0 0

# The desktop's URL handler, as the program finds it on its path: it notes its arguments.
mkdir -p "$E2E_DIR/bin"
cat >"$E2E_DIR/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$E2E_DIR/opened.tmp" && mv "$E2E_DIR/opened.tmp" "$E2E_DIR/opened"
EOF
chmod +x "$E2E_DIR/bin/xdg-open"
export PATH="$E2E_DIR/bin:$PATH"

e2e_start_program
window=$(e2e_wait_window "$E2E_CAPTION") || fail "the main window did not show"
note "main window $window"
read -r width height < <(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
[ "$width x $height" = "484 x 423" ] || fail "client area $width x $height"

shot="$E2E_DIR/main-window.png"
e2e_settled_shot "$window" "$shot"
[ -n "${TVL_SCREENSHOT:-}" ] && cp "$shot" "$TVL_SCREENSHOT"


# Places in pixels at 15 twips per pixel.
source "$here/main_window_places.bash"
note "colours in place"

# The width of the dark ink in a box of the screenshot, and of a text in the toolkit's font.
ink_width() { # x y w h
  convert "$shot" -crop "$3x$4+$1+$2" +repage -colorspace gray -threshold 50% -format '%@' info: |
    sed 's/x.*//'
}
font=$(fc-match -f '%{file}' 'Liberation Sans,Arimo,Arial,Nimbus Sans,Helvetica')
text_width() {
  convert -density 96 -font "$font" -pointsize 7.5 -background white -fill black label:"$1" \
    -colorspace gray -threshold 50% -format '%@' info: | sed 's/x.*//'
}
expect_text() { # what x y w h text
  local got want design=$7
  got=$(ink_width "$2" "$3" "$4" "$5")
  want=$(text_width "$6")
  { [ $((got - want)) -le 3 ] && [ $((want - got)) -le 3 ]; } ||
    fail "$1 shows ink $got px wide, \"$6\" is $want px"
  [ $((got - $(text_width "$design"))) -ne 0 ] || fail "$1 still shows \"$design\""
}
expect_text "Label10" 208 152 113 25 "$host" "local computer"
expect_text "Label11" 344 152 113 25 "$user" "normal user"
note "the names show: $host, $user"

# The picture button opens the product page through the desktop's handler.
e2e_click_control "$window" Command4
wait_until 5 '[ -f "$E2E_DIR/opened" ]' || fail "the URL handler was not started"
[ "$(cat "$E2E_DIR/opened")" = "http://www.tarvolink.example/TVL.html" ] ||
  fail "the URL handler got: $(cat "$E2E_DIR/opened")"
note "the product page went to the URL handler"

kill "$(e2e_program_pid)"
note "PASS"
