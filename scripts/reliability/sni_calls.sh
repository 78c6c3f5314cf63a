#!/usr/bin/env bash
# Hostile calls to the program's status notifier item and its menu, each against a fresh copy of
# the program on a session bus of the run's own, inside network and mount namespaces of the run's
# own (the program runs on Qt's offscreen platform beside a stand-in watcher with a host and a
# receiver with nothing but libdbus, scripts/reliability/sni_caller.cpp).
#   scripts/reliability/sni_calls.sh BUILD_DIR [PROGRAM] [signatures|sizes|schedule|others|all]
# signatures: one call per wrong signature to the menu's methods (dbus-send); prints whether the
#   program survived it, or the signal that ended it, and the answer it gave.
# sizes: one call per size of the group and layout methods, up to the largest message the bus
#   carries ("Enable fast connection ." off). Each call is built before the clock starts
#   (sni_caller send) and timed from handing it to the bus to the answer, the median of five: to
#   the program ("answer"), and, in turn with those, the same message to the libdbus receiver,
#   which answers at once without reading it ("floor": the caller's writing, the bus's relaying
#   and libdbus's reading, what any receiver on this bus pays); "program" is the difference, what
#   the program's process adds. Then the time the item's own handler took (from the program's
#   tarvolink.tray log; "-" for a program that logs none), the time of
#   the same call built by Qt's bus layer inside the timed call (the former way of timing, which
#   counts the caller's building of the message), the program's peak resident memory (VmHWM) and
#   whether it is still alive and on the bus.
# schedule: with "Enable fast connection ." on, the largest calls one after the other while the
#   echo requests the program sends inside the namespace are captured; prints the intervals
#   between requests while the calls ran and outside them (the window thread sends each request
#   from its 100 ms step: a thread that waited would show as a longer interval).
# PROGRAM defaults to BUILD_DIR/bin/tarvolink; sni_caller comes from BUILD_DIR (built if needed;
# it needs libdbus's development files).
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
"$caller" floor >>"$E2E_DIR/floor.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 10 "grep -q '^watcher' '$E2E_DIR/watcher.log'" || fail "the watcher did not start"
wait_until 10 "grep -q '^floor' '$E2E_DIR/floor.log'" || fail "the floor receiver did not start"
FLOOR=org.tarvolink.Floor
# The largest message the bus carries: the session bus's configuration allows 1 000 000 000 bytes,
# and libdbus caps every connection, the bus's own too, at the protocol's 128 MiB.
LARGEST=134217728

ITEM=""
PID=""
# start_program [FAST]: a fresh copy of the program in a fresh folder, "Enable fast connection ."
# off unless FAST is 1; sets PID and ITEM (the bus name it registered).
start_program() {
  local work
  work=$(mktemp -d "$E2E_DIR/work.XXXXXX")
  e2e_settings 0 "${1:-0}" "$work"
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

# paired_send TIMES KIND COUNT: the call sent TIMES times to the program and to the floor
# receiver in turn, so that both meet the same state of the machine; prints "BYTES ANSWER FLOOR",
# the message's size and the two median times, "-" for the answer (and its error's name, or
# no-answer, in place of BYTES) when one of the program's gets no reply.
paired_send() {
  local times=$1 kind=$2 count=$3 i line error bytes=- answers=() floors=()
  for ((i = 0; i < times; i++)); do
    line=$(timeout 300 "$caller" send "$ITEM" "$kind" "$count" 2>&1) || true
    case $line in
      *": reply in "*)
        bytes=$(sed -n 's/.*(\([0-9]*\) bytes): reply in.*/\1/p' <<<"$line")
        answers+=("$(sed -n 's/.*: reply in \([0-9.]*\) ms$/\1/p' <<<"$line")")
        ;;
      *)
        error=$(sed -n 's/.*: \([^ ]*\) in [0-9.]* ms$/\1/p' <<<"$line")
        echo "${error:-no-answer} - -"
        return
        ;;
    esac
    line=$(timeout 300 "$caller" send "$FLOOR" "$kind" "$count" 2>&1) || true
    floors+=("$(sed -n 's/.*: reply in \([0-9.]*\) ms$/\1/p' <<<"$line")")
  done
  local middle=$(((times + 1) / 2))
  echo "$bytes $(printf '%s\n' "${answers[@]}" | sort -n | sed -n "${middle}p")" \
    "$(printf '%s\n' "${floors[@]}" | sort -n | sed -n "${middle}p")"
}

sizes() {
  local attack kind count answer floor share handler qt peak state bytes
  printf '%-22s %12s %10s %10s %10s %9s %10s %9s %s\n' call bytes answer floor program \
    handler "Qt caller" peak state
  for attack in "group-ids 1000" "group-ids 1000000" "group-ids 6000000" \
    "layout-names 2500000" "about-group 6000000" "event-group 1000000" "group-bytes $LARGEST"; do
    read -r kind count <<<"$attack"
    start_program
    read -r bytes answer floor <<<"$(paired_send 5 "$kind" "$count")"
    handler=$(sed -n 's/.*answered .* in \([0-9]*\) us.*/\1 us/p' "$E2E_DIR/program.log" |
      tail -n 1)
    share=-
    if [[ $answer =~ ^[0-9.]+$ && $floor =~ ^[0-9.]+$ ]]; then
      share=$(awk -v a="$answer" -v f="$floor" 'BEGIN { printf "%.1f", a - f }')
    fi
    # Qt's bus layer builds no message of the largest size (group-bytes is libdbus's alone).
    qt=-
    if [ "$kind" != group-bytes ]; then
      qt=$(timeout 300 "$caller" call "$ITEM" "$kind" "$count" 2>&1 |
        sed -n 's/.*: reply in \([0-9]*\) ms$/\1/p') || true
    fi
    state=$(program_state)
    if [ "$state" = alive ]; then on_bus || state="alive, off the bus"; fi
    peak=$(awk '/VmHWM/ {printf "%.0fMiB", $2 / 1024}' "/proc/$PID/status" 2>/dev/null || echo "?")
    printf '%-22s %12s %10s %10s %10s %9s %10s %9s %s\n' "$kind $count" "$bytes" "$answer" \
      "$floor" "$share" "${handler:--}" "${qt:-none}" "$peak" "$state"
    stop_program
  done
  echo "(times in ms: answer and floor the median of five calls each, built before the clock" \
    "started, sent to the program and to the floor in turn)"
}

# others: the same large calls to the program's other connections to the bus (Qt's bus layer's,
#   which follows the watcher): answered by an error as no object there has them; timed as in
#   sizes, beside the floor.
others() {
  start_program
  local owner name other pid kind count attack i line all floors times floor
  owner=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.GetNameOwner "$ITEM" | sed -n "s/^('\(.*\)',)$/\1/p") || true
  other=""
  for name in $(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.ListNames | grep -o "':[0-9.]*'" | tr -d "'"); do
    pid=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
      -m org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null |
      sed -n 's/^(uint32 \([0-9]*\),)$/\1/p') || true
    if [ "$pid" = "$PID" ] && [ "$name" != "$owner" ]; then other="$other $name"; fi
  done
  echo "the item's connection: $owner; the program's others:${other:- none}"
  printf '%-22s %-8s %10s %10s %10s %s\n' call to answer floor program state
  for name in $other; do
    for attack in "layout-names 2500000" "group-ids 6000000"; do
      read -r kind count <<<"$attack"
      all=()
      floors=()
      for ((i = 0; i < 5; i++)); do
        line=$(timeout 300 "$caller" send "$name" "$kind" "$count" 2>&1) || true
        all+=("$(sed -n 's/.* in \([0-9.]*\) ms$/\1/p' <<<"$line")")
        line=$(timeout 300 "$caller" send "$FLOOR" "$kind" "$count" 2>&1) || true
        floors+=("$(sed -n 's/.* in \([0-9.]*\) ms$/\1/p' <<<"$line")")
      done
      times=$(printf '%s\n' "${all[@]}" | sort -n | sed -n 3p)
      floor=$(printf '%s\n' "${floors[@]}" | sort -n | sed -n 3p)
      printf '%-22s %-8s %10s %10s %10s %s\n' "$kind $count" "$name" "${times:--}" "${floor:--}" \
        "$(awk -v a="$times" -v f="$floor" 'BEGIN { printf "%.1f", a - f }')" "$(program_state)"
    done
  done
  stop_program
}

schedule() {
  start_program 1
  e2e_capture_echoes
  # A few requests before the first call, to see the schedule at rest.
  wait_until 30 "[ \$(python3 '$root/tests/e2e/pcap_echoes.py' '$E2E_DIR/echoes.pcap' | wc -l) -ge 8 ]" ||
    fail "the program sent no echo requests"
  local attack kind count line windows=()
  for attack in "layout-names 2500000" "group-bytes $LARGEST" "event-group 1000000" \
    "group-ids 6000000"; do
    read -r kind count <<<"$attack"
    local begun ended
    begun=$(date +%s.%N)
    line=$(timeout 300 "$caller" send "$ITEM" "$kind" "$count" 2>&1) || true
    ended=$(date +%s.%N)
    windows+=("$begun $ended $kind")
    echo "$line"
  done
  # A few requests after the last call.
  still_true_after 5 "kill -0 $PID 2>/dev/null" || fail "the program ended: $(program_state)"
  python3 "$root/tests/e2e/pcap_echoes.py" "$E2E_DIR/echoes.pcap" >"$E2E_DIR/echoes.txt"
  printf '%s\n' "${windows[@]}" >"$E2E_DIR/windows.txt"
  python3 - "$E2E_DIR/echoes.txt" "$E2E_DIR/windows.txt" <<'PY'
import statistics, sys
times = [float(l.split()[0]) for l in open(sys.argv[1]) if l.strip()]
windows = []
for line in open(sys.argv[2]):
    if line.strip():
        start, end, kind = line.split()
        windows.append((float(start), float(end), kind))
# Within a cycle of 49 requests they follow 600 ms apart; after every 49th comes a 3 s pause.
during, outside, pauses = [], [], []
for i, (a, b) in enumerate(zip(times, times[1:])):
    if i % 49 == 48:
        pauses.append(b - a)
        continue
    running = [kind for start, end, kind in windows if a < end and b > start]
    (during if running else outside).append(b - a)
    if b - a > 0.7:
        print(f"interval of {(b - a) * 1000:.1f} ms from {a - times[0]:.1f} s on, while "
              f"{', '.join(running) or 'no call'} ran")
def show(name, values):
    if not values:
        print(f"{name}: none")
        return
    ms = [v * 1000 for v in values]
    print(f"{name}: {len(ms)} intervals, median {statistics.median(ms):.1f} ms, "
          f"min {min(ms):.1f} ms, max {max(ms):.1f} ms")
print(f"{len(times)} echo requests over {times[-1] - times[0]:.1f} s; calls took "
      f"{sum(end - start for start, end, _ in windows):.1f} s")
show("intervals while a call ran (nominal 600 ms)", during)
show("intervals with no call running (nominal 600 ms)", outside)
show("pauses after each 49th request (nominal 3000 ms)", pauses)
PY
  stop_program
}

case $what in
  signatures) signatures ;;
  sizes) sizes ;;
  schedule) schedule ;;
  others) others ;;
  all) signatures && sizes && schedule ;;
  *) fail "unknown part $what" ;;
esac
