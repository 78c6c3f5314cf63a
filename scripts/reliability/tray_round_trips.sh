#!/usr/bin/env bash
# Memory over many trips to the tray and back: "close" sends the main window to the tray, and the
# tray brings it back - a left double click on the icon in an XEmbed tray (trayer), the Activate
# request to the status notifier item in a desktop panel (xfce4-panel's status tray). Runs inside
# its own network and mount namespace, on its own display and session bus; "Enable fast connection
# ." stays off. Every STEP round trips it samples the program's resident memory, its anonymous part
# (heap and other memory of its own: VmRSS and RssAnon of /proc/PID/status) and its peak (VmHWM),
# and at the end prints the growth per round trip after the first WARMUP trips (least squares over
# the samples). Pages of shared libraries count in VmRSS once touched, whatever else maps them;
# RssAnon is the figure that other programs on the machine do not move.
#   scripts/reliability/tray_round_trips.sh PROGRAM xembed|sni [TRIPS=1000] [RESULT_DIR]
# Environment: TVL_TRIP_STEP (50), TVL_TRIP_WARMUP (100); TVL_TRIP_WRAPPER, a command the program
# is started under (such as "heaptrack -o RESULT_DIR/heap"), split at blanks.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../tests/e2e/lib.sh"
e2e_begin_session "$@"
tray=${2:-}
trips=${3:-1000}
results=${4:-/tmp/tvl-round-trips-$tray}
step=${TVL_TRIP_STEP:-50}
warmup=${TVL_TRIP_WARMUP:-100}
case "$tray" in
  xembed | sni) ;;
  *) fail "usage: $0 PROGRAM xembed|sni [TRIPS] [RESULT_DIR]" ;;
esac
mkdir -p "$results"
results=$(readlink -f "$results")

e2e_settings 0 0
if [ "$tray" = sni ]; then
  e2e_start_panel
else
  e2e_start_tray
fi
read -ra wrapper <<<"${TVL_TRIP_WRAPPER:-}"
(cd "$WORK" && exec "${wrapper[@]}" "$PROGRAM") >"$results/program.log" 2>&1 &
PROGRAM_PID=$!
E2E_PIDS+=("$PROGRAM_PID")
# The program itself: the process started here, or the one started under the wrapper.
if [ ${#wrapper[@]} -eq 0 ]; then
  PID=$PROGRAM_PID
else
  PID=$(e2e_wait_program_pid) || fail "the program did not start"
fi
W=$(e2e_wait_window "$E2E_CAPTION" 60) || fail "the main window did not show"
read -r CLOSE_X CLOSE_Y < <(e2e_control_centre Command2)

viewable() { xwininfo -id "$W" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# The program's windows on the screen: the main window, and in an XEmbed tray the icon (its
# menus are not opened here).
shown_windows() { xdotool search --onlyvisible --class '^tarvolink$' 2>/dev/null || true; }

if [ "$tray" = sni ]; then
  in_tray() { ! viewable && [ -n "$(e2e_sni_items)" ]; }
  back() { viewable && [ -z "$(e2e_sni_items)" ]; }
  restore() {
    local item
    item=$(e2e_sni_items | head -n 1)
    gdbus call --session -d "${item%%/*}" -o "/${item#*/}" \
      -m org.kde.StatusNotifierItem.Activate -- 0 0 >/dev/null || fail "trip $1: Activate failed"
  }
else
  # Hidden, and one other window of the program shown: the embedded icon.
  in_tray() {
    local shown
    shown=$(shown_windows)
    [ -n "$shown" ] && [ "$(wc -l <<<"$shown")" -eq 1 ] && [ "$shown" != "$W" ]
  }
  back() { [ "$(shown_windows)" = "$W" ]; }
  restore() {
    [ -n "${ICON_X:-}" ] || locate_icon "trip $1" # the icon comes back to the same place
    xdotool mousemove --sync "$ICON_X" "$ICON_Y" click --repeat 2 --delay 80 1
  }
fi

# One round trip: "close", the icon, back from the tray, the icon gone.
# A click that the window took before it was ready for input (a loaded machine) is given once more
# after 5 s; RETRIES counts those.
RETRIES=0
round_trip() {
  xdotool mousemove --window "$W" "$CLOSE_X" "$CLOSE_Y" click 1 mousemove 1000 740
  if ! wait_until --every 0.02 5 in_tray && viewable; then
    RETRIES=$((RETRIES + 1))
    xdotool mousemove --window "$W" "$CLOSE_X" "$CLOSE_Y" click 1 mousemove 1000 740
  fi
  wait_until --every 0.02 10 in_tray || fail "trip $1: \"close\" did not send the window to the tray ($(shown_windows | wc -l) windows shown)"
  restore "$1"
  wait_until --every 0.02 10 back || fail "trip $1: the window did not come back, or the icon stayed"
}

sample() {
  local status
  status=$(cat "/proc/$PID/status")
  printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$(awk '/^VmRSS:/ {print $2}' <<<"$status")" \
    "$(awk '/^RssAnon:/ {print $2}' <<<"$status")" "$(awk '/^VmHWM:/ {print $2}' <<<"$status")" \
    "$(cut -d' ' -f1 /proc/loadavg)" >>"$results/samples.tsv"
}

printf 'trips\tVmRSS_kB\tRssAnon_kB\tVmHWM_kB\tload\n' >"$results/samples.tsv"
sleep 2
sample 0
for ((i = 1; i <= trips; i++)); do
  round_trip "$i"
  if ((i % step == 0)); then
    sleep 1  # deleted objects go on the next turns of the event loop
    sample "$i"
    note "$tray: $(tail -n 1 "$results/samples.tsv") (clicks given again: $RETRIES)"
  fi
done
kill -0 "$PID" 2>/dev/null || fail "the program ended"
kill "$PID"
wait_until 10 '! kill -0 "$PID" 2>/dev/null' || true

python3 - "$results/samples.tsv" "$warmup" "$tray" <<'PY' | tee "$results/summary.txt"
import sys
rows = [list(map(float, l.split("\t"))) for l in open(sys.argv[1]).read().splitlines()[1:]]
warmup = int(sys.argv[2])
kept = [r for r in rows if r[0] >= warmup]
def slope(col):
    xs = [r[0] for r in kept]; ys = [r[col] for r in kept]
    n = len(xs); mx = sum(xs) / n; my = sum(ys) / n
    den = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / den if den else 0.0
first, last = kept[0], rows[-1]
print(f"{sys.argv[3]}: {int(last[0])} round trips; after trip {int(first[0])}: "
      f"VmRSS {int(first[1])} -> {int(last[1])} kB ({slope(1):+.3f} kB per trip), "
      f"RssAnon {int(first[2])} -> {int(last[2])} kB ({slope(2):+.3f} kB per trip), "
      f"VmHWM {int(first[3])} -> {int(last[3])} kB; from the start: VmRSS {int(rows[0][1])} kB, "
      f"RssAnon {int(rows[0][2])} kB")
PY
