# The places of the main window's colours, in pixels of its client area at 15 twips per pixel,
# shared by the Linux and the Windows end-to-end tests. Sourced once the window's screenshot is
# in $shot; DEFAULT_FACE is the desktop's face of controls
# that have no colour of their own (the Linux toolkit's style's EFEFEF when unset).
# Colour of a pixel of the screenshot $shot as RRGGBB.
# shellcheck disable=SC2154 # shot is the sourcing script's
pixel() {
  convert "$shot" -crop "1x1+$1+$2" -depth 8 txt:- | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' |
    tr a-f A-F
}
expect_colour() { # what x y RRGGBB
  local got
  got=$(pixel "$2" "$3")
  [ "$got" = "$4" ] || fail "$1 at ($2,$3) is #$got, not #$4"
}
expect_not_colour() { # what x y RRGGBB
  local got
  got=$(pixel "$2" "$3")
  [ "$got" != "$4" ] || fail "$1 at ($2,$3) is #$got"
}

for n in 1 2 3 4 5; do expect_colour "light $n" $((40 + 24 * (n - 1))) 272 404040; done
expect_colour "Check1's face" 180 300 404040
expect_colour "Check1 over Label12" 150 175 404040
expect_colour "the window" 20 400 C0C0C0
expect_colour "Check2" 103 129 C0C0C0
expect_colour "Label8's border" 200 160 000000
expect_colour "Label8's face" 325 180 C0C0C0
expect_colour "Label9's border" 336 160 000000
expect_colour "Label1's border" 300 0 000000
expect_colour "Label7's border" 300 96 000000
expect_colour "Label6's face" 205 330 C0C0C0
# Label14 has no colour of its own: the toolkit's default for labels, the button face.
expect_colour "Label14, the speck" 260 128 "${DEFAULT_FACE:-EFEFEF}"
expect_not_colour "the banner above the speck" 260 126 C0C0C0
expect_not_colour "the banner" 30 30 C0C0C0
expect_not_colour "Command4's picture" 372 364 C0C0C0
