#!/usr/bin/env bash
# The Windows program on screens of 96, 120, 144, 168 and 192 dots per inch under Wine, in Wine's
# own desktop: the main window is the one of 96 dots per inch scaled exactly (a pixel is 1440 / dpi
# twips, 7.5 at 192, not a rounded step), the tray icon shows the whole globe (inside the icon with its rim, not a cut-off part of it)
# at the notification area's size, and the main window's banner is the picture scaled to its box,
# with no black in it. Wine's dots per inch are a setting of its prefix, so these runs have a prefix
# of their own. Set TVL_SCREENSHOTS to a folder to keep the screenshots there, TVL_DPIS to try some
# of the five only.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_lib.sh"
[ -n "${1:-}" ] || fail "usage: $0 tarvolink.exe"
export TVL_WINEPREFIX=${TVL_WINEPREFIX_DPI:-$(dirname "$1")/../wineprefix-e2e-dpi}
# Room for the main window at 192 dots per inch (968 x 846 pixels inside its frame) in Wine's
# desktop, which would cut it to its size.
export E2E_SCREEN=1600x1200x24
DESKTOP_SIZE=1500x1100
wine_begin "$@"
program_dir=$WORK

# The main window in its normal state, with its client area of the table's twips at this screen.
main_window_at() {
  local w
  w=$(xdotool search --onlyvisible --name "^Tarvolink \\(including cellphones\\)\$" 2>/dev/null |
    head -n 1) || return 1
  [ -n "$w" ] && window_box "$w" && [ "$WIDTH" -ge "$1" ] && [ "$HEIGHT" -ge "$2" ]
}

# Keeps a screenshot of the screen's area W H X Y as NAME.png.
keep_shot() { # name w h x y
  import -window root -crop "$2x$3+$4+$5" +repage "$E2E_DIR/$1.png"
  if [ -n "${TVL_SCREENSHOTS:-}" ]; then
    mkdir -p "$TVL_SCREENSHOTS"
    cp "$E2E_DIR/$1.png" "$TVL_SCREENSHOTS/"
  fi
}

for dpi in ${TVL_DPIS:-96 120 144 168 192}; do
  note "$dpi dots per inch"
  end_session
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 ||
    fail "$dpi: cannot set Wine's dots per inch"
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  WORK="$E2E_DIR/dpi$dpi"
  mkdir -p "$WORK"
  cp "$program_dir/tarvolink.exe" "$program_dir/globe.ani" "$WORK/"
  WORK_PROGRAM="$WORK/tarvolink.exe"
  # Hidden at start, so the icon is in the tray; no first-run notice.
  printf ' 1 \r\n 0 \r\n1\r\n1\r\n' >"$WORK/defaults.inf"
  printf 'done\r\n' >"$WORK/showwarning.inf"
  start_in_desktop "dpi$dpi"

  # --- the tray icon: the whole globe at the notification area's size ---------------------------
  wait_until 60 globe_icon || fail "$dpi: $ICON_COUNT icons, globe $GLOBE, instead of the globe"
  side=$((16 * dpi / 96))
  find_taskbar || fail "$dpi: no taskbar"
  IFS='x+' read -r bar_w bar_h bar_x bar_y <<<"$TASKBAR_BOX"
  shot_x=$((ICON_X - 2 * side))
  shot_w=$((bar_x + bar_w - 1 - shot_x))
  keep_shot "tray-$dpi" "$shot_w" "$bar_h" "$shot_x" "$bar_y"
  # The taskbar's colour is at the left of that picture; the icon is what differs from it, and
  # the globe its blue sea and green land. A whole globe stands inside the icon with its dark rim
  # around it; a cut-off one runs into the icon's right and lower edges.
  found=$(python3 - "$E2E_DIR/tray-$dpi.png" <<'PY'
import subprocess, sys
shot = sys.argv[1]
w, h = map(int, subprocess.run(["identify", "-format", "%w %h", shot], capture_output=True,
                               check=True, text=True).stdout.split())
raw = subprocess.run(["convert", shot, "-depth", "8", "rgb:-"], capture_output=True,
                     check=True).stdout
px = lambda x, y: tuple(raw[3 * (y * w + x):3 * (y * w + x) + 3])
background = px(0, h // 2)
def box(pixels):
    xs = [x for x, _ in pixels]
    ys = [y for _, y in pixels]
    return min(xs), min(ys), max(xs), max(ys)
inner = [(x, y) for y in range(2, h - 2) for x in range(w) if px(x, y) != background]
def globe(p):
    r, g, b = px(*p)
    return (b >= 150 and b > r + 60 and b > g + 20) or (g >= 100 and g > r + 40 and g > b + 10)
l, t, r, b = box(inner)
gl, gt, gr, gb = box([p for p in inner if globe(p)])
print(f"{r - l + 1}x{b - t + 1} {gr - gl + 1}x{gb - gt + 1} {gl - l} {r - gr} {gt - t} {b - gb}")
PY
  )
  read -r icon globe left right top bottom <<<"$found"
  note "$dpi: the icon is $icon, its globe $globe, margins $left $right $top $bottom (notification area: ${side}x$side)"
  { [ "${icon%x*}" -ge $((side - 2)) ] && [ "${icon%x*}" -le "$side" ] &&
    [ "${icon#*x}" -ge $((side - 2)) ] && [ "${icon#*x}" -le "$side" ]; } ||
    fail "$dpi: the icon is $icon, not ${side}x$side"
  [ "${globe%x*}" -ge $((side / 2)) ] || fail "$dpi: the globe is small ($found)"
  for margin in "$left" "$right" "$top" "$bottom"; do
    { [ "$margin" -ge 1 ] && [ "$margin" -le $((side / 4 + 1)) ]; } ||
      fail "$dpi: the globe is cut off or out of place ($found)"
  done

  # --- the banner: the picture scaled to its box, nothing black ---------------------------------
  xdotool mousemove --sync "$ICON_X" "$ICON_Y" click --repeat 2 --delay 80 1
  client_w=$(python3 -c "print(round(7260 * $dpi / 1440))")
  client_h=$(python3 -c "print(round(6345 * $dpi / 1440))")
  wait_until 10 "main_window_at $client_w $client_h" || fail "$dpi: the window did not show"
  sleep 1
  border=$(((WIDTH - client_w) / 2))
  client_x=$((X + border))
  client_y=$((Y + HEIGHT - client_h - border))
  keep_shot "window-$dpi" "$client_w" "$client_h" "$client_x" "$client_y"
  box_w=$(python3 -c "print(round(3975 * $dpi / 1440))")
  box_h=$(python3 -c "print(round(1935 * $dpi / 1440))")
  keep_shot "banner-$dpi" "$box_w" "$box_h" "$client_x" "$client_y"
  # Black pixels, and the banner's lower right block against the picture's at 96 dots per inch.
  black=$(convert "$E2E_DIR/banner-$dpi.png" -fx '(r+g+b)<0.08' -format '%[fx:mean*w*h]' info:)
  note "$dpi: the banner is ${box_w}x$box_h with ${black%.*} black pixels"
  [ "${black%.*}" -le $((box_w * box_h / 200)) ] || fail "$dpi: the banner shows black"
  if [ "$dpi" = 96 ]; then
    cp "$E2E_DIR/banner-96.png" "$E2E_DIR/banner-reference.png"
  else
    reference=$(identify -format '%wx%h' "$E2E_DIR/banner-reference.png")
    difference=$(convert "$E2E_DIR/banner-$dpi.png" -resize "$reference!" \
      "$E2E_DIR/banner-reference.png" -compose difference -composite -colorspace gray \
      -format '%[fx:mean*100]' info: 2>/dev/null)
    note "$dpi: the banner differs from the one at 96 by ${difference}% on average"
    awk -v d="$difference" 'BEGIN { exit !(d < 8) }' || fail "$dpi: the banner is not the picture scaled"
  fi
done
end_session
note "PASS"
