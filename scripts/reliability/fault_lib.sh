#!/usr/bin/env bash
# Helpers of the fault scripts, on top of the end-to-end harness (tests/e2e/lib.sh): every case
# runs in its own network namespace, on its own display, with a window manager.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../tests/e2e/lib.sh
source "$here/../../tests/e2e/lib.sh"

# Re-runs the calling script in a private mount namespace too (before e2e_begin adds the network
# namespace), so that mounts made by the case vanish with it.
fault_private_mounts() { e2e_unshare TVL_FAULT_MOUNTNS -m --propagation private -- "$0" "$@"; }

# fault_begin PROGRAM [args]: the harness's start, with the program (and its globe.ani) copied
# into the case's own directory, so that its processes are told apart from any other copy that
# runs on the machine, and a clean-up that ends them and the session buses too.
fault_begin() {
  e2e_begin "$@"
  mkdir "$E2E_DIR/bin"
  cp "$PROGRAM" "$E2E_DIR/bin/tarvolink"
  [ -f "$(dirname "$PROGRAM")/globe.ani" ] && cp "$(dirname "$PROGRAM")/globe.ani" "$E2E_DIR/bin/"
  PROGRAM="$E2E_DIR/bin/tarvolink"
  trap fault_cleanup EXIT
}

FAULT_MOUNTS=()
fault_cleanup() {
  local pid child
  for pid in $(pgrep -f "^$PROGRAM\$" || true); do kill -9 "$pid" 2>/dev/null || true; done
  for pid in "${E2E_PIDS[@]}"; do
    for child in $(pgrep -P "$pid" -x dbus-daemon || true); do kill "$child" 2>/dev/null || true; done
  done
  for mount in "${FAULT_MOUNTS[@]}"; do umount -l "$mount" 2>/dev/null || true; done
  e2e_cleanup
}

# The names in a directory, hidden ones too, sorted and each followed by a space.
fault_entries() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' '; }

# Clicks "close" (Command2) on the main window.
fault_click_close() { e2e_click_control "$1" Command2; }

# "yes" when the window is override-redirect.
fault_override_redirect() { xwininfo -id "$1" 2>/dev/null | grep -q 'Override Redirect State: yes'; }

# The program's tray icon, nothing when there is none.
fault_tray_icon() { e2e_tray_icons | head -n 1 || true; }

# Waits up to SECONDS for the tray icon and prints its id.
fault_wait_tray_icon() {
  local icon=""
  wait_until "${1:-10}" 'icon=$(fault_tray_icon); [ -n "$icon" ]' || return 1
  echo "$icon"
}

# Waits up to 3 s until something is drawn on the tray icon $1; sets colours to the number of its
# colours.
fault_wait_icon_drawn() {
  # shellcheck disable=SC2034 # read by the command wait_until runs
  local drawn=$1
  wait_until 3 'colours=$(fault_colours "$drawn"); [ "${colours:-0}" -gt 1 ]'
}

# Number of distinct colours inside a window on the screen (1 means nothing is drawn on it).
fault_colours() {
  local X Y WIDTH HEIGHT
  # shellcheck disable=SC2034 # WINDOW and SCREEN come with the geometry, unused
  local WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" -depth 8 -format '%k' info: 2>/dev/null
}

# Visible top-level windows of the program other than the main window (message boxes, notices):
# not override-redirect, parented by the root or the window manager's frame.
fault_other_windows() {
  local w
  for w in $(xdotool search --onlyvisible --class tarvolink 2>/dev/null); do
    fault_override_redirect "$w" && continue
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$E2E_CAPTION" ] && continue
    echo "$w"
  done
}

# Saves a picture of a window as RESULTS/NAME.png (RESULTS: $TVL_FAULT_RESULTS or /tmp/tvl-faults).
# Qt's message boxes on X offer their text to no outside reader, so what a box says is checked on
# these pictures by eye; the scripts check that the box is there and what happens around it.
fault_snapshot() {
  local dir=${TVL_FAULT_RESULTS:-/tmp/tvl-faults}
  mkdir -p "$dir"
  import -window "$1" "$dir/$2.png" 2>/dev/null || true
  note "picture: $dir/$2.png"
}

# Presses OK on a message box.
fault_dismiss_box() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  xdotool key Return
}

# Clicks "close" on window and expects the failed save to be shown: one message box (its picture
# saved as NAME), the main window staying shown before and after the box is dismissed.
fault_expect_save_failure() {
  local window=$1 name=$2 box=""
  fault_click_close "$window"
  wait_until 5 'box=$(fault_other_windows | head -n 1); [ -n "$box" ]' || fail "no message box after close"
  fault_snapshot "$box" "$name"
  [ "$(fault_map_state "$window")" = IsViewable ] || fail "the main window did not stay"
  fault_dismiss_box "$box"
  wait_until 5 '[ -z "$(fault_other_windows)" ]' || fail "the message box did not close"
  [ "$(fault_map_state "$window")" = IsViewable ] || fail "the main window went away after the box"
}

# "defaults.inf" of the working folder replaced by a link that another user (nobody) planted, to a
# file of this user's ($E2E_DIR/victim.txt, holding "precious").
fault_plant_settings_link() {
  e2e_settings 0 0
  rm "$WORK/defaults.inf"
  printf 'precious\n' >"$E2E_DIR/victim.txt"
  ln -s "$E2E_DIR/victim.txt" "$WORK/defaults.inf"
  chown -h 65534:65534 "$WORK/defaults.inf"
}

# A planted "defaults.inf" link to $E2E_DIR/victim.txt (holding "precious") in the working folder:
# the program starts, "close" does not write through the link (one message box, whose picture is
# saved as PICTURE), the linked file keeps its content, the link stays, nothing else appears in
# the folder, and the program keeps running.
fault_expect_planted_link_kept() { # PICTURE
  local window
  e2e_start_tray
  e2e_start_program
  window=$(e2e_wait_window "$E2E_CAPTION") || fail "the main window did not show"
  sleep 0.5
  fault_expect_save_failure "$window" "$1"
  [ "$(cat "$E2E_DIR/victim.txt")" = precious ] || fail "the linked file changed"
  [ -L "$WORK/defaults.inf" ] || fail "the link is gone"
  [ "$(fault_entries "$WORK")" = "defaults.inf showwarning.inf " ] ||
    fail "files appeared: $(fault_entries "$WORK")"
  [ -n "$(e2e_program_pid)" ] || fail "the program ended"
  note "one message box (picture saved), the window stayed, the linked file kept"
}

# Mapped state of a window: IsViewable, IsUnMapped or IsUnviewable.
fault_map_state() { xwininfo -id "$1" 2>/dev/null | sed -n 's/.*Map State: //p'; }
