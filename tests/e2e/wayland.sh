#!/usr/bin/env bash
# Wayland sessions: sway, headless, with its bar (swaybar, a status notifier host) as the tray,
# XDG_SESSION_TYPE=wayland and the toolkit's Wayland plugin installed. With XWayland the program
# runs on X11 all the same; with no X server at all it runs as a Wayland client. In both: the
# first start shows the notice in front of the main window (focused, and above it when both
# float), "close" takes the window into the bar's tray, and the item's Activate brings it back;
# with "hide at startup." the program starts in the bar's tray.
# sway refuses root: the session runs as the unprivileged user nobody, inside this run's network
# namespace; "Enable fast connection ." stays off.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"

NOTICE_CAPTION="please read! (Tarvolink)"

if [ "${TVL_E2E_WAYLAND:-}" != 1 ]; then
  e2e_user_begin wl "$@"
  command -v sway >/dev/null || fail "sway is not installed"
  e2e_user_sessions "sway session" "xwayland wayland-only" TVL_E2E_WAYLAND=1
fi

# --- inside the session's bus, as the unprivileged user ---------------------------------------
PROGRAM=$1
MODE=$TVL_E2E_MODE
export XDG_RUNTIME_DIR="$E2E_DIR/runtime" XDG_CONFIG_HOME="$HOME/.config"
export XDG_SESSION_TYPE=wayland NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
e2e_find_tools
trap e2e_cleanup EXIT
mkdir -p "$XDG_CONFIG_HOME"

xwayland=disable
expected_shell=xdg_shell
if [ "$MODE" = xwayland ]; then
  xwayland=force
  expected_shell=xwayland
fi
cat >"$E2E_DIR/sway.conf" <<CONF
output HEADLESS-1 resolution 1024x768 position 0 0
xwayland $xwayland
bar {
  position top
  tray_output *
}
CONF

WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 sway -c "$E2E_DIR/sway.conf" \
  >"$E2E_DIR/sway.log" 2>&1 &
E2E_PIDS+=($!)
sway_answers() {
  SWAYSOCK=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'sway-ipc.*.sock' | head -n 1)
  [ -n "$SWAYSOCK" ] && swaymsg -s "$SWAYSOCK" -t get_version >/dev/null 2>&1
}
wait_until 20 sway_answers || { cat "$E2E_DIR/sway.log" >&2; fail "sway did not start"; }
export SWAYSOCK
# The compositor's socket, for the tools that look at the screen (the program gets sway's own
# environment, started by sway).
WAYLAND_DISPLAY=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' | head -n 1)
export WAYLAND_DISPLAY
wait_until 20 e2e_sni_host_ready || { cat "$E2E_DIR/sway.log" >&2; fail "swaybar's tray did not register as host"; }
note "sway and its bar are up ($(sway --version))"

# The views (windows) of the tree, one a line, in stacking order within each kind (tiled, then
# floating, the topmost floating one last): "shell|focused|floating|x|y|name".
views() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node, floating):
    if node.get("type") in ("con", "floating_con") and node.get("shell"):
        r, w = node["rect"], node.get("window_rect") or {"x": 0, "y": 0}
        print("|".join([node["shell"], str(node.get("focused")).lower(),
                        "1" if floating else "0", str(r["x"] + w["x"]), str(r["y"] + w["y"]),
                        node.get("name") or ""]))
    for child in node.get("nodes", []):
        walk(child, floating)
    for child in node.get("floating_nodes", []):
        walk(child, True)
walk(json.load(sys.stdin), False)'
}
view() { views | awk -F'|' -v name="$1" '$6 == name'; }
shown() { [ -n "$(view "$1")" ]; }
focused_name() { views | awk -F'|' '$2 == "true" {print $6}'; }

# A left click at X Y of the screen, through the compositor's virtual pointer (the session has no
# input devices of its own).
click() {
  [ -x "$E2E_TOOLS/tvl_wayland_click" ] || fail "no tvl_wayland_click beside the program"
  "$E2E_TOOLS/tvl_wayland_click" "$1" "$2" 1024 768 || fail "no click at $1 $2"
}

press_close_button() {
  local facts x y cx cy
  facts=$(view "$E2E_CAPTION")
  x=$(cut -d'|' -f4 <<<"$facts")
  y=$(cut -d'|' -f5 <<<"$facts")
  read -r cx cy < <(e2e_control_centre Command2)
  click $((x + cx)) $((y + cy))
}

item() { e2e_sni_items | head -n 1; }
activate() {
  local it
  it=$(item)
  gdbus call --session -d "${it%%/*}" -o "/${it#*/}" -m org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
}

WORK="$E2E_DIR/work"
mkdir -p "$WORK"
swaymsg "exec cd '$WORK' && exec '$PROGRAM' >>'$E2E_DIR/program.log' 2>&1" >/dev/null
PID=$(e2e_wait_program_pid) || fail "the program did not start"

wait_until 20 'shown "$E2E_CAPTION" && shown "$NOTICE_CAPTION"' ||
  fail "$MODE: the main window and the notice did not both show: $(views)"
sleep 1
note "views: $(views | tr '\n' ' ')"
for name in "$E2E_CAPTION" "$NOTICE_CAPTION"; do
  [ "$(view "$name" | cut -d'|' -f1)" = "$expected_shell" ] ||
    fail "$MODE: '$name' is no $expected_shell window: $(view "$name")"
done
[ "$(focused_name)" = "$NOTICE_CAPTION" ] || fail "$MODE: the notice is not in front: $(views)"
# Both floating: the notice stacks above the main window.
if [ "$(view "$NOTICE_CAPTION" | cut -d'|' -f3)" = 1 ] && [ "$(view "$E2E_CAPTION" | cut -d'|' -f3)" = 1 ]; then
  [ "$(views | awk -F'|' '$3 == 1 {print $6}' | tail -n 1)" = "$NOTICE_CAPTION" ] ||
    fail "$MODE: the notice stacks behind the main window: $(views)"
fi
note "$MODE: the notice is in front of the main window ($expected_shell)"
screenshot="$E2E_DIR/first-start.png"
if grim "$screenshot" 2>/dev/null; then note "screenshot $(stat -c %s "$screenshot") bytes"; fi

swaymsg "[title=\"^please read\"] kill" >/dev/null
wait_until 10 '! shown "$NOTICE_CAPTION"' || fail "$MODE: the notice did not close"

for round in 1 2; do
  press_close_button
  wait_until 10 '! shown "$E2E_CAPTION"' || fail "$MODE round $round: \"close\" left the window shown"
  wait_until 10 '[ -n "$(item)" ]' || fail "$MODE round $round: no item in the bar"
  activate
  wait_until 10 'shown "$E2E_CAPTION"' || fail "$MODE round $round: Activate did not bring the window back"
  wait_until 10 '[ -z "$(item)" ]' || fail "$MODE round $round: the item stayed"
  note "$MODE round $round: close and Activate"
done
kill -0 "$PID" || fail "$MODE: the program ended"
kill "$PID"
wait_until 5 '! kill -0 $PID 2>/dev/null' || fail "$MODE: the program did not end"

# "hide at startup.": straight into the bar's tray, and back from it.
e2e_settings 1 0 "$WORK"
swaymsg "exec cd '$WORK' && exec '$PROGRAM' >>'$E2E_DIR/program.log' 2>&1" >/dev/null
PID=$(e2e_wait_program_pid) || fail "$MODE: the program did not start again"
wait_until 10 '[ -n "$(item)" ]' || fail "$MODE: hidden at start, no item in the bar"
sleep 0.5
shown "$E2E_CAPTION" && fail "$MODE: hidden at start, the window shows"
if [ "$expected_shell" = xdg_shell ]; then
  # The bar's right click asks the item for its menu: a Wayland client has no window to open it
  # beside, and no menu may come up as a window of its own.
  it=$(item)
  gdbus call --session -d "${it%%/*}" -o "/${it#*/}" -m org.kde.StatusNotifierItem.ContextMenu \
    500 10 >/dev/null
  still_true_after 2 '[ -z "$(views)" ]' || fail "$MODE: ContextMenu opened a window: $(views)"
fi
activate
wait_until 10 'shown "$E2E_CAPTION"' || fail "$MODE: hidden at start, Activate did not bring the window back"
note "$MODE: hidden at start, then Activate"
kill "$PID"
wait_until 5 '! kill -0 $PID 2>/dev/null' || fail "$MODE: the program did not end"
note "PASS"
