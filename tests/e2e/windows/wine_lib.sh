#!/usr/bin/env bash
# Shared parts of the end-to-end tests of the Windows program under Wine, on top of ../lib.sh:
# the whole Wine session (wineserver, winedevice, which sends the echo requests, explorer and the
# program) runs inside the test's own network namespace, on its own virtual display with openbox.
# The Wine prefix is made once beside the program and reused; the runs take turns on it.
#
# A test script sources this file, calls wine_begin "$@" with the path of tarvolink.exe.
here_windows=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here_windows/../lib.sh"
# shellcheck source=scripts/wine_prefix.sh
source "$here_windows/../../../scripts/wine_prefix.sh"

wine_cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  e2e_cleanup
}

# wine_take_prefix PREFIX: a Wine session in PREFIX (made on first use) for this run alone: runs
# that share the prefix take turns on its lock (descriptor 8, which Wine must not inherit).
wine_take_prefix() {
  mkdir -p "$1"
  wine_environment "$(cd "$1" && pwd)"
  exec 8>"$WINEPREFIX.lock"
  flock 8
  trap wine_cleanup EXIT
  wine_prepare_prefix
}

wine_begin() {
  e2e_begin "$@"
  wine_take_prefix "${TVL_WINEPREFIX:-$(dirname "$PROGRAM")/../wineprefix-e2e}"
  # The program with its globe, as the zip unpacks them.
  cp "$PROGRAM" "$(dirname "$PROGRAM")/globe.ani" "$WORK/"
  WORK_PROGRAM="$WORK/tarvolink.exe"
}

# A path on drive C: as the prefix holds it.
unix_path() {
  local path=${1#C:\\}
  echo "$WINEPREFIX/drive_c/${path//\\//}"
}

# Prints a shortcut's target and its working folder, one a line (the shell link format:
# a header, an optional item list, the link information with the local path of the target, then
# counted strings, UTF-16 when the link is Unicode).
shortcut_fields() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
assert struct.unpack_from("<I", data, 0)[0] == 0x4C, "not a shell link"
flags = struct.unpack_from("<I", data, 0x14)[0]
at = 0x4C
if flags & 0x1:  # an item list
    at += 2 + struct.unpack_from("<H", data, at)[0]
target = ""
if flags & 0x2:  # link information
    size, header, info_flags, _, base = struct.unpack_from("<5I", data, at)
    if info_flags & 0x1:
        if header >= 0x24:
            start = at + struct.unpack_from("<I", data, at + 0x1C)[0]
            end = data.index(b"\0\0", start)
            target = data[start:end + (end - start) % 2].decode("utf-16-le")
        else:
            start = at + base
            target = data[start:data.index(b"\0", start)].decode("latin-1")
    at += size
unicode = bool(flags & 0x80)
strings = {}
for bit, name in ((0x4, "name"), (0x8, "relative"), (0x10, "folder"), (0x20, "arguments"),
                  (0x40, "icon")):
    if flags & bit:
        count = struct.unpack_from("<H", data, at)[0]
        width = 2 if unicode else 1
        raw = data[at + 2:at + 2 + count * width]
        strings[name] = raw.decode("utf-16-le" if unicode else "latin-1").rstrip("\0")
        at += 2 + count * width
print(target)
print(strings.get("folder", ""))
PY
}

# Starts the program from its folder; PROGRAM_PID is Wine's loader for it.
wine_start_program() {
  (cd "$WORK" && exec wine "$WORK_PROGRAM") >>"$E2E_DIR/program.log" 2>&1 &
  PROGRAM_PID=$!
}

# The program's processes in this test's Wine session (other sessions on the machine are not ours;
# an explorer started with the program's path in its arguments is not the program).
wine_program_pids() {
  local p
  for p in $(pgrep -x 'tarvolink\.exe' || true); do
    { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
  return 0
}
wine_program_runs() { [ -n "$(wine_program_pids)" ]; }

# wine_click_close WINDOW: clicks "close" on the main window WINDOW once a click on its text has
# given it the focus (the first click on a window without the focus only activates it).
wine_window_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
wine_click_close() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool mousemove --window "$1" 300 250 click 1
  wait_until 10 "wine_window_active $1" || fail "the main window did not take the focus"
  xdotool mousemove --window "$1" 200 348 click 1
}

# --- Wine's own desktop: its taskbar's notification area passes the shell's mouse notifications on

DESKTOP_NAME=tvl
DESKTOP_SIZE=1000x700

# Starts the program in a desktop of its own; the desktop closes when the program ends.
start_in_desktop() {
  (cd "$WORK" && exec wine explorer "/desktop=$DESKTOP_NAME,$DESKTOP_SIZE" "$WORK_PROGRAM") \
    >>"$E2E_DIR/program.log" 2>&1 &
  PROGRAM_PID=$!
  e2e_wait_window "$DESKTOP_NAME - Wine desktop" 60 >/dev/null || fail "$1: no Wine desktop"
  wait_until 60 'wine_program_runs' || fail "$1: the program did not start"
}

# Ends what is left of the Wine session.
end_session() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wait "${PROGRAM_PID:-}" 2>/dev/null || true
}

# Sets X, Y, WIDTH, HEIGHT to a window's place on the screen (windows inside Wine's desktop are
# nested: xwininfo gives their absolute place).
window_box() {
  local info
  info=$(timeout 5 xwininfo -id "$1" 2>/dev/null) || return 1
  X=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
  Y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
  WIDTH=$(awk '/  Width:/ {print $2}' <<<"$info")
  HEIGHT=$(awk '/  Height:/ {print $2}' <<<"$info")
  [ -n "$X" ] && [ -n "$HEIGHT" ]
}

# Sets TASKBAR_BOX ("WxH+X+Y" on the screen) to the taskbar while it is shown; Wine hides a taskbar
# that has nothing to show.
find_taskbar() {
  local w width
  width=${DESKTOP_SIZE%x*}
  TASKBAR_BOX=""
  for w in $(xdotool search --onlyvisible --class '^explorer\.exe$' 2>/dev/null || true); do
    window_box "$w" || continue
    if [ "$WIDTH" -eq "$width" ] && [ "$HEIGHT" -lt 40 ]; then
      TASKBAR_BOX="${WIDTH}x$HEIGHT+$X+$Y"
      return 0
    fi
  done
  return 1
}

# Looks at the right end of the taskbar, where the notification area is: sets ICON_COUNT, the
# number of icons painted there, ICON_X, ICON_Y, the centre of the rightmost one, and GLOBE, 1 when
# that icon shows the globe's blue sea and green land.
look_at_tray() {
  ICON_COUNT=0 GLOBE=0
  find_taskbar || return 0
  local w h x y
  IFS='x+' read -r w h x y <<<"$TASKBAR_BOX"
  import -window root -crop "80x$h+$((x + w - 80))+$y" -depth 8 "rgb:$E2E_DIR/tray.rgb" 2>/dev/null ||
    return 0
  read -r ICON_COUNT ICON_X ICON_Y GLOBE < <(python3 - "$E2E_DIR/tray.rgb" 80 "$h" <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
w, h = int(sys.argv[2]), int(sys.argv[3])
px = lambda x, y: tuple(data[3 * (y * w + x):3 * (y * w + x) + 3])
background = px(0, h // 2)
columns = [x for x in range(w) if any(px(x, y) != background for y in range(2, h - 2))]
# Icons are runs of painted columns with gaps between them.
runs = []
for x in columns:
    if runs and x - runs[-1][1] <= 2:
        runs[-1][1] = x
    else:
        runs.append([x, x])
runs = [r for r in runs if r[1] - r[0] >= 8]
if not runs:
    print(0, 0, 0, 0)
    sys.exit()
left, right = runs[-1]
rows = [y for y in range(h) if any(px(x, y) != background for x in range(left, right + 1))]
top, bottom = min(rows), max(rows)
sea = land = 0
for y in range(top, bottom + 1):
    for x in range(left, right + 1):
        r, g, b = px(x, y)
        sea += b >= 150 and b > r + 60 and b > g + 20
        land += g >= 100 and g > r + 40 and g > b + 10
print(len(runs), (left + right) // 2, (top + bottom) // 2, int(sea >= 20 and land >= 8))
PY
  )
  ICON_X=$((x + w - 80 + ICON_X))
  ICON_Y=$((y + ICON_Y))
}

one_icon() { look_at_tray && [ "$ICON_COUNT" -eq 1 ]; }
no_icon() { look_at_tray && [ "$ICON_COUNT" -eq 0 ]; }
globe_icon() { one_icon && [ "$GLOBE" -eq 1 ]; }
