#!/usr/bin/env bash
# Fault: the globe.ani beside the program is damaged: cut off after 100 bytes, cut off in the
# middle, its bytes overwritten with random ones (same size), a RIFF header claiming far more than
# the file holds, an empty file, and a directory or a named pipe (nobody writing) in its place.
# Expected for each: the program starts and keeps running, the main window shows, and a tray icon
# is embedded and drawn (more than one colour in it), within 10 s.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/fault_lib.sh"
fault_begin "$@"
e2e_settings 0 0
e2e_start_tray
globe="$E2E_DIR/bin/globe.ani"
[ -f "$globe" ] || fail "no globe.ani beside the program"
cp "$globe" "$E2E_DIR/globe.good"
size=$(stat -c %s "$globe")

for damage in cut100 cuthalf random hugeriff empty directory fifo; do
  rm -rf "$globe"
  case $damage in
    cut100) head -c 100 "$E2E_DIR/globe.good" >"$globe" ;;
    cuthalf) head -c $((size / 2)) "$E2E_DIR/globe.good" >"$globe" ;;
    random) head -c "$size" /dev/urandom >"$globe" ;;
    hugeriff) { printf 'RIFF\xf0\xff\xff\x7fACONanih\xff\xff\xff\x7f'; head -c 200 /dev/urandom; } >"$globe" ;;
    empty) : >"$globe" ;;
    directory) mkdir "$globe" ;;
    fifo) mkfifo "$globe" ;;
  esac
  e2e_start_program
  window=$(e2e_wait_window "$E2E_CAPTION") || fail "$damage: the main window did not show"
  icon=$(fault_wait_tray_icon 10) || fail "$damage: no tray icon"
  colours=0
  fault_wait_icon_drawn "$icon" || fail "$damage: the icon is not drawn"
  fault_snapshot "$icon" "damaged_globe_$damage"
  pid=$(e2e_program_pid)
  still_true_after 1 'kill -0 "$pid" 2>/dev/null' || fail "$damage: the program ended"
  note "$damage: icon $icon with $colours colours"
  kill "$pid"
  e2e_wait_program_gone || true
done
note "PASS"
