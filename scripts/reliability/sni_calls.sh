#!/usr/bin/env bash
# Hostile calls to the program's status notifier item and its menu, each against a fresh copy of
# the program on a session bus of the run's own, inside network and mount namespaces of the run's
# own ("Enable fast connection ." off; the program runs on Qt's offscreen platform beside a
# stand-in watcher with a host, scripts/reliability/sni_caller.cpp).
#   scripts/reliability/sni_calls.sh BUILD_DIR [PROGRAM] [signatures|sizes|all]
# signatures: one call per wrong signature to the menu's methods (dbus-send); prints whether the
#   program survived it, or the signal that ended it, and the answer it gave.
# sizes: one call per size of the group and layout methods (sni_caller call); prints the time to
#   the answer, the time the item's own handler took on the window thread (from the program's
#   tarvolink.tray log), the program's peak resident memory (VmHWM) after it, and whether the
#   program is still alive and on the bus; then the time to the answer for the same arguments to a
#   method that does not exist (what the bus and Qt's bus layer take alone). A program that logs no
#   handler times (an older one) shows "-".
# PROGRAM defaults to BUILD_DIR/bin/tarvolink; sni_caller comes from BUILD_DIR (built if needed).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$root/tests/e2e/lib.sh"

build=$(readlink -f "$1")
program=$(readlink -f "${2:-$build/bin/tarvolink}")
what=${3:-all}
if [ "${TVL_SNI_BUS:-}" != 1 ]; then
  cmake --build "$build" -j2 --target sni_caller >"$build/sni_caller-build.log" 2>&1 ||
    { cat "$build/sni_caller-build.log" >&2; exit 1; }
  e2e_isolate "$@"
  TVL_SNI_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
caller=$build/bin/sni_caller
E2E_DIR=$(mktemp -d /tmp/tvl-sni-calls.XXXXXX)
trap e2e_cleanup EXIT
export QT_QPA_PLATFORM=offscreen HOME=$E2E_DIR/home QT_LOGGING_RULES="tarvolink.tray.debug=true"
mkdir -p "$HOME"

"$caller" watcher >>"$E2E_DIR/watcher.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 10 "grep -q '^watcher' '$E2E_DIR/watcher.log'" || fail "the watcher did not start"

ITEM=""
PID=""
# A fresh copy of the program in a fresh folder; sets PID and ITEM (the bus name it registered).
start_program() {
  local work
  work=$(mktemp -d "$E2E_DIR/work.XXXXXX")
  e2e_settings 0 0 "$work"
  : >"$E2E_DIR/watcher.log"
  : >"$E2E_DIR/program.log"
  (cd "$work" && exec "$program") >>"$E2E_DIR/program.log" 2>&1 &
  PID=$!
  E2E_PIDS+=("$PID")
  wait_until 10 "grep -q '^item ' '$E2E_DIR/watcher.log'" || fail "the program registered no item"
  ITEM=$(sed -n 's/^item \([^/]*\).*/\1/p' "$E2E_DIR/watcher.log" | head -n 1)
}

# How the program ended, or "alive".
program_state() {
  if kill -0 "$PID" 2>/dev/null; then
    echo alive
    return
  fi
  local status=0
  wait "$PID" 2>/dev/null || status=$?
  if ((status > 128)); then kill -l $((status - 128)) | sed 's/^/SIG/'; else echo "exit $status"; fi
}

stop_program() {
  kill "$PID" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
}

# The item still answers on the bus.
on_bus() {
  timeout 5 gdbus call --session -d "$ITEM" -o /StatusNotifierItem \
    -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Status >/dev/null 2>&1
}

signatures() {
  local variants=(
    "EventGroup array:int32:1,2"
    "EventGroup array:string:clicked"
    "EventGroup dict:int32:string:1,clicked"
    "EventGroup int32:1"
    "EventGroup array:uint32:1"
    "EventGroup dict:string:string:a,b"
    "AboutToShowGroup dict:int32:int32:0,1"
    "AboutToShowGroup array:string:0"
    "AboutToShowGroup array:byte:0"
    "AboutToShowGroup dict:string:string:a,b"
    "GetGroupProperties array:string:1 array:string:label"
    "GetGroupProperties dict:int32:string:1,label array:string:label"
    "GetGroupProperties array:int32:1 array:int32:2"
    "GetLayout int32:0 int32:-1 array:int32:1"
    "GetLayout int32:0 int32:-1 dict:string:string:a,b"
    "Event string:1 string:clicked variant:int32:0 uint32:0"
  )
  local variant crashed=0 answer state
  for variant in "${variants[@]}"; do
    start_program
    # shellcheck disable=SC2086 # the variant's words are the method and its arguments
    answer=$(timeout 10 dbus-send --session --print-reply --dest="$ITEM" /MenuBar \
      com.canonical.dbusmenu.$variant 2>&1 | head -n 1 |
      sed -e 's/^method return.*/reply/' -e 's/^Error \([^:]*\).*/\1/') || true
    # A crash comes a moment after the call: the program is given two seconds to end.
    still_true_after 2 "kill -0 $PID 2>/dev/null" || true
    state=$(program_state)
    [ "$state" = alive ] || crashed=$((crashed + 1))
    printf '%-62s %-8s %s\n' "$variant" "$state" "$answer"
    stop_program
  done
  echo "wrong signatures: $crashed of ${#variants[@]} ended the program"
}

sizes() {
  local attack kind count line state peak handler bus
  for attack in "group-ids 1000" "group-ids 1000000" "group-ids 6000000" \
    "layout-names 2500000" "about-group 6000000" "event-group 1000000"; do
    read -r kind count <<<"$attack"
    start_program
    line=$(timeout 300 "$caller" call "$ITEM" "$kind" "$count" 2>&1) || true
    state=$(program_state)
    if [ "$state" = alive ]; then on_bus || state="alive, off the bus"; fi
    peak=$(awk '/VmHWM/ {printf "%.0f MiB", $2 / 1024}' "/proc/$PID/status" 2>/dev/null || echo "?")
    handler=$(sed -n 's/.*answered .* in \([0-9]*\) us.*/\1 us/p' "$E2E_DIR/program.log" |
      tail -n 1)
    bus=$(timeout 300 "$caller" call "$ITEM" "$kind" "$count" NoSuchMethod 2>&1 |
      sed -n 's/.* in \([0-9]* ms\)$/\1/p') || true
    printf '%-42s handler %-9s peak %-8s %-8s same size to no method: %s\n' \
      "${line:-no answer}" "${handler:--}" "$peak" "$state" "${bus:-no answer}"
    stop_program
  done
}

case $what in
  signatures) signatures ;;
  sizes) sizes ;;
  all) signatures && sizes ;;
  *) fail "unknown part $what" ;;
esac
