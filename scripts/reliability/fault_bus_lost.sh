#!/usr/bin/env bash
# Fault: the session bus goes away under the running program, and comes back.
#   scripts/reliability/fault_bus_lost.sh PROGRAM
# The program runs on a session bus of the script's own (a dbus-daemon at a socket of the run's
# folder) with a watcher there (watcher_stub.py answering) and an X11 tray (trayer) on the display,
# "hide at startup." on: its item registers with the watcher and the window is hidden. Then the
# bus ends.
# Expected: the program keeps running and its icon moves into the X11 tray within 10 s, the window
# staying in the tray; when a bus answers at the same address again (with a watcher), the program
# connects to it by itself and registers its item there within 40 s, and the icon leaves the X11
# tray. "Enable fast connection ." stays off; runs in its own network namespace.
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../tests/e2e/lib.sh
source "$here/../../tests/e2e/lib.sh"
e2e_begin_session "$@"

BUS_ADDRESS="unix:path=$E2E_DIR/own-bus"

start_bus() {
  rm -f "$E2E_DIR/own-bus"
  dbus-daemon --session --nofork --address="$BUS_ADDRESS" >>"$E2E_DIR/own-bus.log" 2>&1 &
  BUS_PID=$!
  E2E_PIDS+=("$BUS_PID")
  wait_until 10 '[ -S "$E2E_DIR/own-bus" ]' || fail "the bus did not start"
  DBUS_SESSION_BUS_ADDRESS=$BUS_ADDRESS /usr/bin/python3 "$here/watcher_stub.py" answering \
    >"$E2E_DIR/stub.log" 2>&1 &
  STUB_PID=$!
  E2E_PIDS+=("$STUB_PID")
  wait_until 10 'grep -q owned "$E2E_DIR/stub.log"' || fail "the watcher did not take the name"
}

e2e_start_tray
start_bus
e2e_settings 1 0
DBUS_SESSION_BUS_ADDRESS=$BUS_ADDRESS e2e_start_program
PID=$(e2e_wait_program_pid) || fail "the program did not start"
wait_until 10 'grep -q registered "$E2E_DIR/stub.log"' || fail "the item did not register"
wait_until 10 hidden || fail "the window is shown although a host shows items"
[ -z "$(e2e_tray_icons)" ] || fail "an embedded icon besides the item"
note "item registered: $(grep registered "$E2E_DIR/stub.log")"

kill "$STUB_PID" "$BUS_PID"
wait "$STUB_PID" "$BUS_PID" 2>/dev/null || true
lost=$(($(date +%s%N) / 1000000))
wait_until 10 '[ -n "$(e2e_tray_icons)" ]' || fail "no icon in the X11 tray after the bus went"
note "icon in the X11 tray $(($(date +%s%N) / 1000000 - lost)) ms after the bus went"
hidden || fail "the window left the tray"
kill -0 "$PID" 2>/dev/null || fail "the program ended with the bus"

start_bus
back=$(($(date +%s%N) / 1000000))
wait_until 40 'grep -q registered "$E2E_DIR/stub.log"' || fail "the item did not register on the bus that came back"
note "item registered again $(($(date +%s%N) / 1000000 - back)) ms after the bus came back"
wait_until 10 '[ -z "$(e2e_tray_icons)" ]' || fail "the icon stayed in the X11 tray besides the item"
hidden || fail "the window left the tray"
kill "$PID"
note "PASS"
