#!/usr/bin/env bash
# Fault: the status notifier watcher's name passes straight from one owner to another.
#   scripts/reliability/fault_watcher_handover.sh PROGRAM
# A watcher of the script's own (watcher_stub.py answering) holds org.kde.StatusNotifierWatcher
# when the program starts with "hide at startup." on, and its item registers there; then a desktop
# panel (xfce4-panel's status tray) starts and queues for the name, and the first watcher ends: the
# name goes to the panel in one change of owner, with no moment without one.
# Expected: the panel lists the program's item and shows its picture within 10 s; the window stays
# in the tray, and the Activate request to the item brings it back. "Enable fast connection ."
# stays off; runs in its own network namespace.
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../tests/e2e/lib.sh
source "$here/../../tests/e2e/lib.sh"
# shellcheck source=../../tests/e2e/sni_lib.bash
source "$here/../../tests/e2e/sni_lib.bash"
e2e_begin_session "$@"

ITEM_X=11
ITEM_Y=15
ITEM_BOX=22x22+1+5

queued_owners() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.ListQueuedOwners string:org.kde.StatusNotifierWatcher 2>/dev/null |
    grep -c 'string ":' || true
}

/usr/bin/python3 "$here/watcher_stub.py" answering >"$E2E_DIR/stub.log" 2>&1 &
STUB_PID=$!
E2E_PIDS+=("$STUB_PID")
wait_until 10 'grep -q owned "$E2E_DIR/stub.log"' || fail "the first watcher did not take the name"

e2e_settings 1 0
e2e_start_program
PID=$(e2e_wait_program_pid) || fail "the program did not start"
wait_until 10 'grep -q registered "$E2E_DIR/stub.log"' || fail "the item never registered with the first watcher"
wait_until 10 hidden || fail "the window is shown although a host shows items"
note "registered with the first watcher: $(grep registered "$E2E_DIR/stub.log" | head -n 1)"

e2e_panel_config
xfce4-panel --disable-wm-check >>"$E2E_DIR/panel.log" 2>&1 &
PANEL_PID=$!
E2E_PIDS+=("$PANEL_PID")
wait_until 20 '[ "$(queued_owners)" -ge 2 ]' || fail "the panel's status tray did not queue for the name"
# The panel's background where it shows no item: far right of the first item.
PANEL_BG=$(e2e_pixel 500 "$ITEM_Y")

start=$(now_ms)
kill "$STUB_PID"
wait "$STUB_PID" 2>/dev/null || true
wait_until 10 one_item || fail "the panel does not list the program's item after the handover"
note "the panel lists $(e2e_sni_items) $(($(now_ms) - start)) ms after the first watcher ended"
wait_until 10 item_painted || fail "the panel shows no picture for the item"
hidden || fail "the window left the tray"
find_item handover
bring_back handover item_request Activate 0 0
kill -0 "$PID" 2>/dev/null || fail "the program ended"
kill "$PID"
note "PASS"
