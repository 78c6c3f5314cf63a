#!/usr/bin/env bash
# Shared parts of the end-to-end tests: each test runs inside its own network namespace (every
# address is answered by the namespace itself, 10.99.0.0/16 is dropped into a tun device with no
# reader), on its own virtual display, with a window manager and, when asked, a tray host.
#
# A test script sources this file, calls e2e_begin "$@", then uses the helpers below. Scripts that
# need only an isolated network (the echo facility's tests, the leak runs) use e2e_unshare and
# e2e_network alone.

set -euo pipefail

# A script may define e2e_failure_report: what it prints to the error output after a failure (once).
fail() {
  echo "FAIL: $*" >&2
  if [ -z "${E2E_FAILED:-}" ] && declare -F e2e_failure_report >/dev/null; then
    E2E_FAILED=1
    e2e_failure_report >&2 || true
  fi
  exit 1
}
note() { echo "-- $*"; }

# e2e_nanoseconds SECONDS: SECONDS (whole or with decimals) in nanoseconds.
e2e_nanoseconds() { awk -v s="$1" 'BEGIN { printf "%.0f", s * 1e9 }'; }

# wait_until [--every INTERVAL] SECONDS COMMAND: waits until the command COMMAND (run by eval)
# succeeds, for at most SECONDS of wall-clock time however long each try takes (looking at the
# screen is slow on a loaded machine, above all under Wine), trying every INTERVAL seconds (0.1; the
# benchmarks look more often). Fails when the command still fails at the deadline. The one way the
# tests and scripts wait for something to happen.
wait_until() {
  local every=0.1 deadline
  if [ "$1" = --every ]; then
    every=$2
    shift 2
  fi
  deadline=$(($(date +%s%N) + $(e2e_nanoseconds "$1")))
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    eval "$2" && return 0
    sleep "$every"
  done
  eval "$2"
}

# still_true_after SECONDS COMMAND: succeeds when the command COMMAND (run by eval) succeeds at
# every look for SECONDS and still at the end: that something stays so, not just that it was so
# once. Fails at the first look at which it fails.
still_true_after() {
  local deadline
  deadline=$(($(date +%s%N) + $(e2e_nanoseconds "$1")))
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    eval "$2" || return 1
    sleep 0.1
  done
  eval "$2"
}

# The captions of the main window and of the first-run notice.
E2E_CAPTION="Tarvolink (including cellphones)"
# shellcheck disable=SC2034 # for the scripts
E2E_NOTICE_CAPTION="please read! (Tarvolink)"

# e2e_unshare MARK FLAG... -- SCRIPT [ARG...]: runs SCRIPT again with bash under `unshare FLAG...`
# (through a user namespace of its own, -r, when not run by root) and never returns, unless MARK
# is set to 1 in the environment, which the new run finds so.
e2e_unshare() {
  local mark=$1 flags=()
  shift
  while [ "$1" != -- ]; do
    flags+=("$1")
    shift
  done
  shift
  [ "${!mark:-}" = 1 ] && return 0
  export "$mark=1"
  [ "$(id -u)" -eq 0 ] || flags=(-r "${flags[@]}")
  unshare "${flags[@]}" true || fail "cannot make namespaces (unshare ${flags[*]}); this test needs them"
  exec unshare "${flags[@]}" -- bash "$@"
}

# e2e_network [TUN_ADDRESS]: sets up the fresh network namespace this process runs in: lo up and
# answering every address (a local default route), 10.99.0.0/16 into the tun device d0 that
# nobody reads (with TUN_ADDRESS, such as 10.99.255.1/16, d0 gets that address, and the route
# with it). Fails unless lo and d0 are the only links.
# shellcheck disable=SC2120 # only tests/platform/linux/echo_netns.sh passes a tun address
e2e_network() {
  local route=(ip route add 10.99.0.0/16 dev d0)
  [ -z "${1:-}" ] || route=(ip addr add "$1" dev d0)
  {
    ip link set lo up && ip route add local default dev lo && ip tuntap add d0 mode tun &&
      ip link set d0 up && "${route[@]}"
  } || fail "cannot set up the network namespace (needs CAP_NET_ADMIN and /dev/net/tun)"
  # Nothing but this namespace's own interfaces may exist here.
  local links
  links=$(ip -o link show | awk -F': ' '{print $2}' | sort | tr '\n' ' ')
  [ "$links" = "d0 lo " ] || fail "the namespace is not isolated: $links"
}

# Re-runs the calling script inside a fresh network and mount namespace unless it already runs in
# one, and sets both up.
e2e_isolate() {
  e2e_unshare TVL_E2E_NETNS -nm -- "$0" "$@"
  e2e_network
  e2e_private_lock_places
}

# --- desktop sessions run by an unprivileged user ----------------------------------------------

# The user that desktop sessions run as (nobody): some desktops refuse root.
E2E_USER_ID=65534

# e2e_user_begin NAME PROGRAM [args] (as root, before any session): runs the calling script inside
# a fresh network and mount namespace (e2e_isolate), sets PROGRAM, makes E2E_DIR
# (/tmp/tvl-e2e-NAME.XXXXXX, removed when the script ends) for the user, and gives the user a
# one-instance lock folder in /tmp private to this mount namespace.
e2e_user_begin() {
  local name=$1
  shift
  e2e_isolate "$@"
  PROGRAM=$(readlink -f "$1")
  [ -x "$PROGRAM" ] || fail "no program at $1"
  E2E_DIR=$(mktemp -d "/tmp/tvl-e2e-$name.XXXXXX")
  # shellcheck disable=SC2064 # the folder made now
  trap "rm -rf '$E2E_DIR'" EXIT
  chown "$E2E_USER_ID:$E2E_USER_ID" "$E2E_DIR"
  mkdir -p "/tmp/tarvolink-$E2E_USER_ID" 2>/dev/null || true
  mount -t tmpfs -o "mode=0700,uid=$E2E_USER_ID,gid=$E2E_USER_ID,size=4m" tmpfs \
    "/tmp/tarvolink-$E2E_USER_ID" || fail "no private lock folder"
}

# e2e_as_user SESSION [NAME=VALUE...]: runs the calling script again with PROGRAM, as the user, in
# an environment of its own (PATH, LANG, HOME $E2E_DIR/home-SESSION, the folder
# E2E_DIR=$E2E_DIR/SESSION with the runtime folder in it, TVL_E2E_NETNS=1, TVL_E2E_TOOLS, and the
# NAME=VALUE pairs given), on a session bus of its own. Returns the script's status.
e2e_as_user() {
  local session=$1
  shift
  setpriv --reuid="$E2E_USER_ID" --regid="$E2E_USER_ID" --clear-groups \
    env -i PATH="$PATH" HOME="$E2E_DIR/home-$session" TMPDIR="$E2E_DIR" LANG=C.UTF-8 \
    TVL_E2E_NETNS=1 E2E_DIR="$E2E_DIR/$session" \
    TVL_E2E_TOOLS="${TVL_E2E_TOOLS:-$(dirname "$PROGRAM")}" "$@" \
    bash -c 'mkdir -m 700 "$E2E_DIR" "$E2E_DIR/runtime" && mkdir -p "$HOME" &&
             XDG_RUNTIME_DIR="$E2E_DIR/runtime" exec dbus-run-session -- bash "$@"' \
    "$session" "$0" "$PROGRAM"
}

# e2e_user_sessions TITLE "MODE..." [NAME=VALUE...]: runs the calling script as the user
# (e2e_as_user) once for each MODE, with TVL_E2E_MODE=MODE and the NAME=VALUE pairs, until one
# fails; exits with the status of the last one run.
e2e_user_sessions() {
  local title=$1 modes=$2 mode status=0
  shift 2
  for mode in $modes; do
    note "== $title: $mode"
    e2e_as_user "$mode" TVL_E2E_MODE="$mode" "$@" || status=$?
    [ "$status" -eq 0 ] || break
  done
  exit "$status"
}

# The program's one-instance lock lives in places found from the user id alone (the runtime
# folder, a folder in /tmp, the home's .cache). Empty private copies of them, seen only in this
# mount namespace, keep the program under test apart from any other copy the same user runs.
e2e_private_lock_places() {
  mount --make-rprivate /
  local uid home place
  uid=$(id -u)
  home=$(getent passwd "$uid" | cut -d: -f6)
  for place in /run/user "/tmp/tarvolink-$uid" ${home:+"$home/.cache"}; do
    [ -d "$place" ] || { mkdir -p "${place%/*}" && mkdir -m 700 "$place"; } 2>/dev/null || continue
    mount -t tmpfs -o mode=0700,size=4m tmpfs "$place" || fail "no private copy of $place"
  done
}

E2E_PIDS=()
# Whether the process PID runs (a child that ended and is not yet waited for does not).
e2e_runs() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) && [ "${state#Z}" = "$state" ]
}
e2e_none_runs() {
  local pid
  for pid in "$@"; do e2e_runs "$pid" && return 1; done
  return 0
}
e2e_cleanup() {
  local pid
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${E2E_PIDS[i]}
    # The children first: dbus-run-session leaves the program and its bus behind otherwise.
    pkill -TERM -P "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
  # What does not end within a few seconds of being asked is killed.
  wait_until 3 'e2e_none_runs "${E2E_PIDS[@]}"' || true
  for pid in "${E2E_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  [ -n "${E2E_DIR:-}" ] && rm -rf "$E2E_DIR"
}

# The test tools built with the program (tvl_control_centre) lie beside it, or, for an installed
# program, in the build folder named by TVL_E2E_TOOLS.
e2e_find_tools() { E2E_TOOLS=${TVL_E2E_TOOLS:-$(dirname "$PROGRAM")}; }

# e2e_begin PROGRAM [args]: isolates the network, makes a working directory and a display.
e2e_begin() {
  e2e_isolate "$@"
  PROGRAM=$(readlink -f "$1")
  [ -x "$PROGRAM" ] || fail "no program at $1"
  e2e_find_tools
  E2E_DIR=$(mktemp -d /tmp/tvl-e2e.XXXXXX)
  trap e2e_cleanup EXIT
  export XDG_RUNTIME_DIR="$E2E_DIR/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  export HOME="$E2E_DIR/home"
  mkdir -p "$HOME"
  WORK="$E2E_DIR/work"
  mkdir -p "$WORK"
  e2e_display
}

# e2e_begin_session PROGRAM [args]: as e2e_begin, inside a session bus of the run's own that the
# program and a desktop panel share. HOME and every XDG folder point into the run's folder before
# the bus starts, so nothing the bus starts for the panel writes outside it.
e2e_begin_session() {
  PROGRAM=$(readlink -f "$1")
  [ -x "$PROGRAM" ] || fail "no program at $1"
  e2e_find_tools
  if [ "${TVL_E2E_BUS:-}" != 1 ]; then
    e2e_isolate "$@"
    E2E_DIR=$(mktemp -d /tmp/tvl-e2e.XXXXXX)
    export HOME="$E2E_DIR/home" XDG_RUNTIME_DIR="$E2E_DIR/runtime"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
    export XDG_CACHE_HOME="$HOME/.cache" XDG_STATE_HOME="$HOME/.local/state"
    export NO_AT_BRIDGE=1 GTK_A11Y=none GSETTINGS_BACKEND=memory
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    local status=0
    TVL_E2E_BUS=1 TVL_E2E_DIR="$E2E_DIR" dbus-run-session -- bash "$0" "$@" || status=$?
    rm -rf "$E2E_DIR"
    exit "$status"
  fi
  E2E_DIR=$TVL_E2E_DIR
  trap e2e_cleanup EXIT
  WORK="$E2E_DIR/work"
  mkdir -p "$WORK"
  e2e_display
}

# The window manager is ready once it has announced itself on the root window; on a loaded
# machine that can take seconds, and a window shown before then is never managed. One that ended
# before that (it could not open the display yet) is started again, within 30 s in all. The window
# manager is openbox, or xfwm4 (without its compositor) when TVL_E2E_WM says so.
e2e_wm_ready() { timeout 5 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
e2e_window_manager() {
  local pid="" deadline=$((SECONDS + 30)) wm
  case "${TVL_E2E_WM:-openbox}" in
    openbox) wm=(openbox --sm-disable) ;;
    xfwm4) wm=(xfwm4 --compositor=off --sm-client-disable) ;;
    *) fail "no such window manager here: $TVL_E2E_WM" ;;
  esac
  while ((SECONDS < deadline)); do
    if [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null; then
      "${wm[@]}" >>"$E2E_DIR/wm.log" 2>&1 &
      pid=$!
      E2E_PIDS+=("$pid")
    fi
    e2e_wm_ready && return 0
    sleep 0.1
  done
  cat "$E2E_DIR/wm.log" >&2
  fail "the window manager did not start on $DISPLAY"
}

# A virtual display of the run's own at the first free number (DISPLAY), without a window manager.
e2e_xvfb() {
  local fifo="$E2E_DIR/displayfd"
  mkfifo "$fifo"
  # -noreset: the server keeps going when its last client leaves, as a desktop's server does; one
  # that resets then (the default) now and then fails a client that connects meanwhile, such as
  # the program started between two sessions of a desktop.
  Xvfb -noreset -displayfd 3 -screen 0 "${E2E_SCREEN:-1024x768x24}" -nolisten tcp 3>"$fifo" \
    >"$E2E_DIR/xvfb.log" 2>&1 &
  E2E_PIDS+=($!)
  local number
  read -r -t 20 number <"$fifo" || fail "Xvfb did not start"
  export DISPLAY=":$number"
  # Every look at the display has a deadline of its own: an X server that does not answer must
  # fail the run, not hang it.
  wait_until 20 'timeout 5 xdpyinfo >/dev/null 2>&1' || fail "the display $DISPLAY does not answer"
}

# A virtual display of the run's own with a window manager.
e2e_display() {
  e2e_xvfb
  e2e_window_manager
  ROOT=$(($(timeout 5 xwininfo -root | awk '/Window id:/ {print $4}')))
}

# e2e_tcpdump NAME ARGUMENT...: runs tcpdump with these arguments until the run ends (what it
# prints goes where the caller's output goes, its messages to $E2E_DIR/NAME.log) and returns once
# it listens.
e2e_tcpdump() {
  local log="$E2E_DIR/$1.log"
  shift
  tcpdump "$@" 2>"$log" &
  E2E_PIDS+=($!)
  wait_until 5 "grep -q listening $(printf %q "$log")" ||
    fail "tcpdump did not start listening: $(cat "$log")"
}

# Captures the echo requests sent inside the namespace into $E2E_DIR/echoes.pcap, from when this
# returns (the capture is listening) until the run ends.
e2e_capture_echoes() {
  e2e_tcpdump tcpdump -i lo -n -U -w "$E2E_DIR/echoes.pcap" 'icmp[icmptype] == icmp-echo'
}

e2e_start_tray() {
  trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
    --transparent false >"$E2E_DIR/trayer.log" 2>&1 &
  TRAYER_PID=$!
  E2E_PIDS+=("$TRAYER_PID")
  # trayer holds the tray's selection before it shows its panel.
  wait_until 10 '[ -n "$(xdotool search --onlyvisible --class "^trayer\$" 2>/dev/null)" ]' ||
    fail "trayer did not show its panel: $(cat "$E2E_DIR/trayer.log")"
}

# Starts the program in the working directory, on a session bus of its own (PROGRAM_PID is then
# dbus-run-session's) unless the run shares one with a panel.
e2e_start_program() {
  if [ "${TVL_E2E_BUS:-}" = 1 ]; then
    (cd "$WORK" && exec "$PROGRAM") >>"$E2E_DIR/program.log" 2>&1 &
  else
    (cd "$WORK" && exec dbus-run-session -- "$PROGRAM") >"$E2E_DIR/program.log" 2>&1 &
  fi
  PROGRAM_PID=$!
  E2E_PIDS+=("$PROGRAM_PID")
}

# The process id of the running program itself: in this run's network namespace, never another
# copy of the same build that runs elsewhere on the machine.
e2e_program_pid() { pgrep -n --ns $$ --nslist net -f "^$PROGRAM\$" || true; }

# Waits up to 10 s for the program to run and prints its process id.
e2e_wait_program_pid() {
  local pid=""
  wait_until 10 'pid=$(e2e_program_pid); [ -n "$pid" ]' || return 1
  echo "$pid"
}

# Waits up to 5 s until no copy of the program runs (its one-instance lock is free again).
e2e_wait_program_gone() { wait_until 5 '[ -z "$(e2e_program_pid)" ]'; }

# e2e_caption_pattern CAPTION: a pattern of xdotool's that matches CAPTION and nothing else.
e2e_caption_pattern() { printf '^%s$' "$(printf '%s' "$1" | sed 's/[][().*^$]/\\&/g')"; }

# e2e_windows CAPTION [OPTION...]: the windows with exactly this caption (xdotool search's options,
# such as --onlyvisible, may follow).
e2e_windows() {
  local caption=$1
  shift
  xdotool search "$@" --name "$(e2e_caption_pattern "$caption")" 2>/dev/null || true
}

# Waits up to $2 seconds (20) for a visible window with this exact caption and prints its id.
e2e_wait_window() {
  local caption=$1 timeout=${2:-20} id=""
  # A search ends at the first X error (a window that went while it looked, as menus and tips
  # do): it is made again until the deadline.
  wait_until --every 0.25 "$timeout" 'id=$(e2e_windows "$caption" --onlyvisible | head -n 1)
    [ -n "$id" ]' || return 1
  echo "$id"
}

# e2e_settled_shot WINDOW FILE: a screenshot of the window into FILE (PNG) once it is painted
# (more than a few colours) and still (two looks in a row show the same pixels); waits up to 10 s.
e2e_settled_shot() {
  rm -f "$2"
  wait_until 10 "e2e_shot_again $1 $(printf %q "$2")" ||
    fail "the window $1 was not painted and still within 10 s"
}
e2e_shot_again() { # WINDOW FILE
  local same=1
  import -window "$1" "$2.next.png" 2>/dev/null || return 1
  [ -f "$2" ] && [ "$(compare -metric AE "$2" "$2.next.png" null: 2>&1)" = 0 ] &&
    [ "$(identify -format %k "$2")" -gt 4 ] && same=0
  mv "$2.next.png" "$2"
  return "$same"
}

# Colour of one screen pixel as "r,g,b" (8 bits each).
e2e_pixel() {
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*srgb(\([0-9]*,[0-9]*,[0-9]*\)).*/\1/p;s/.*(\([0-9]*,[0-9]*,[0-9]*\)) .*/\1/p' | head -n 1
}

# e2e_settings HIDE FAST [DIR]: writes defaults.inf in DIR (default: the working directory) with
# "hide at startup." and "Enable fast connection ." stored as HIDE and FAST (0 or 1), and marks the
# first-run notice as dismissed.
e2e_settings() {
  local dir=${3:-$WORK}
  e2e_settings_bytes "$1" "$2" >"$dir/defaults.inf"
  printf 'done\r\n' >"$dir/showwarning.inf"
}

# e2e_settings_bytes HIDE FAST: the 16 bytes of defaults.inf that "close" writes for these options.
e2e_settings_bytes() { printf ' %s \r\n %s \r\n1\r\n1\r\n' "$1" "$2"; }

# The program's main windows (xdotool's search options, such as --onlyvisible, may follow).
e2e_main_windows() { e2e_windows "$E2E_CAPTION" "$@"; }

# e2e_control_centre [msgstart.]NAME [INDEX]: the centre of a control of the main window (or of
# the notice) as "X Y", in pixels of its client area, from the window's own table of controls.
# The Windows build's tool runs under Wine; each answer is kept for the rest of the run.
e2e_control_centre() {
  local tool="$E2E_TOOLS/tvl_control_centre" key="$*"
  local kept="$E2E_DIR/centre-${key// /-}"
  if [ ! -s "$kept" ]; then
    if [ -x "$tool" ]; then
      "$tool" "$@" >"$kept" || fail "no control $*"
    elif [ -f "$tool.exe" ]; then
      wine "$tool.exe" "$@" 8>&- 9>&- | tr -d '\r' >"$kept" || fail "no control $*"
    else
      fail "no tvl_control_centre beside the program (it is built with the tests)"
    fi
  fi
  cat "$kept"
}

# e2e_click_control WINDOW NAME [INDEX]: a left click on the centre of a control of the window.
e2e_click_control() {
  local window=$1 x y
  shift
  read -r x y < <(e2e_control_centre "$@")
  xdotool mousemove --window "$window" "$x" "$y" click 1
}

# shellcheck disable=SC2120 # scripts/bench/startup.sh passes the class of its other program
# e2e_tray_icons [CLASS]: the tray icons of the program (or of the window class CLASS): windows
# of the class that are override-redirect, viewable and embedded in another window (their parent
# is not the root window). Qt's popup menus differ from them in sitting on the root window.
e2e_tray_icons() {
  local w info
  for w in $(xdotool search --class "^${1:-tarvolink}\$" 2>/dev/null); do
    info=$(xwininfo -children -id "$w" 2>/dev/null && xwininfo -id "$w" 2>/dev/null) || continue
    grep -q 'Override Redirect State: yes' <<<"$info" || continue
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    grep -q 'Parent window id: .*(the root window)' <<<"$info" && continue
    echo "$w"
  done
  return 0
}
# --- the program on the screen and in the tray -------------------------------------------------

TRAYER_BG=""  # the tray host's background colour, once a test has looked at it

# Windows of the program (decimal ids).
program_windows() { xdotool search --class '^tarvolink$' 2>/dev/null || true; }

# "parent override viewable" of a window, or nothing when it is gone.
window_facts() {
  local info tree
  info=$(xwininfo -id "$1" 2>/dev/null) || return 0
  tree=$(xwininfo -tree -id "$1" 2>/dev/null) || return 0
  local parent override viewable
  parent=$(awk '/Parent window id:/ {print $4}' <<<"$tree")
  override=$(grep -c 'Override Redirect State: yes' <<<"$info" || true)
  viewable=$(grep -c 'Map State: IsViewable' <<<"$info" || true)
  echo "$((parent)) $override $viewable"
}

icon_count() { e2e_tray_icons | wc -l; }

# Popup menus: override-redirect windows of the program straight on the root window.
popup_menus() {
  local w parent override viewable
  for w in $(program_windows); do
    read -r parent override viewable < <(window_facts "$w") || continue
    [ "$override" = 1 ] && [ "$viewable" = 1 ] && [ "$parent" = "$ROOT" ] && echo "$w"
  done
  return 0
}

menu_open() { [ -n "$(popup_menus)" ]; }
menu_closed() { [ -z "$(popup_menus)" ]; }
not_iconic() { ! xprop -id "$1" WM_STATE 2>/dev/null | grep -q Iconic; }
# The window manager's state of a window: Normal, Iconic, Withdrawn, or nothing.
window_state() { xprop -id "$1" WM_STATE 2>/dev/null | awk '/window state:/ {print $3}'; }

# The window manager's active window (the first value: some window managers add a second), and
# whether it is the window given.
active_window() { xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*# \(0x[0-9a-f]*\).*/\1/p'; }
active_is() { [ "$(($(active_window)))" -eq "$1" ] 2>/dev/null; }

main_window_shown() { [ -n "$(e2e_main_windows --onlyvisible)" ]; }

one_icon() { [ "$(icon_count)" -eq 1 ]; }
no_icon() { [ "$(icon_count)" -eq 0 ]; }
hidden() { ! main_window_shown; }

# Sets ICON_X, ICON_Y (centre) of the one tray icon.
locate_icon() {
  local w
  w=$(e2e_tray_icons | head -n 1 || true)
  [ -n "$w" ] || fail "$1: no tray icon to locate"
  eval "$(xdotool getwindowgeometry --shell "$w")"
  ICON_X=$((X + WIDTH / 2))
  ICON_Y=$((Y + HEIGHT / 2))
  ICON_BOX="${WIDTH}x${HEIGHT}+$X+$Y"
}

# The icon shows a picture: its centre is not the tray's own background, and it holds several
# colours (an embedded window is there before anything is painted into it).
icon_painted() {
  locate_icon "$1"
  local colours
  colours=$(import -window root -crop "$ICON_BOX" -depth 8 txt:- 2>/dev/null |
    awk 'NR > 1 {print $3}' | sort -u | wc -l)
  [ "$(e2e_pixel "$ICON_X" "$ICON_Y")" != "$TRAYER_BG" ] && [ "$colours" -ge 6 ]
}
wait_icon_painted() {
  wait_until 10 "icon_painted $(printf %q "$1") 2>/dev/null" ||
    fail "$1: the tray icon shows no picture (centre $(e2e_pixel "$ICON_X" "$ICON_Y"), tray $TRAYER_BG)"
}

open_menu() {
  locate_icon "$1"
  xdotool mousemove --sync "$ICON_X" "$ICON_Y" click 3
  wait_until 5 menu_open || fail "$1: a right click on the icon opened no menu"
  # shellcheck disable=SC2034 # for the caller
  MENU=$(popup_menus | head -n 1)
  [ "$(popup_menus | wc -l)" -eq 1 ] || fail "$1: more than one menu is open"
}

# Clicks the main window's "close" button (Command2) at its centre; the window is $1.
press_close() {
  local wx wy cx cy
  wx=$(xwininfo -id "$1" | awk '/Absolute upper-left X:/ {print $4}')
  wy=$(xwininfo -id "$1" | awk '/Absolute upper-left Y:/ {print $4}')
  read -r cx cy < <(e2e_control_centre Command2)
  xdotool mousemove --sync $((wx + cx)) $((wy + cy)) click 1
  xdotool mousemove 1000 740
}

# fresh_start NAME HIDE [notice]: a fresh working directory with "hide at startup." stored as HIDE
# (0 or 1) and the notice dismissed (due with "notice"), and a new start of the program.
fresh_start() {
  WORK="$E2E_DIR/$1"
  mkdir -p "$WORK"
  e2e_settings "$2" 0
  # The notice is made due before the program starts: it reads its marker once, while it loads.
  if [ "${3:-}" = notice ]; then rm -f "$WORK/showwarning.inf"; fi
  e2e_start_program
  PID=$(e2e_wait_program_pid) || fail "$1: the program did not start"
}

process_gone() { ! kill -0 "$PID" 2>/dev/null; }

# What the program (PID) was doing, for a failure's message: the last lines of its log, its
# state, and where each of its threads stood (where gdb is installed).
e2e_program_report() {
  echo "--- the program's log, its last 40 lines"
  tail -n 40 "$E2E_DIR/program.log" 2>/dev/null || true
  if [ -z "${PID:-}" ] || process_gone; then
    echo "--- the program is not running"
    return 0
  fi
  echo "--- the program's state: $(ps -o stat=,wchan:40= -p "$PID" 2>/dev/null)"
  if command -v gdb >/dev/null; then
    timeout 60 gdb -p "$PID" -batch -nx -ex "thread apply all bt 15" 2>/dev/null |
      grep -E '^(Thread|#)' || true
  fi
}

# Ends a scenario: the program must end by itself within 5 s after what was done to it.
expect_end() {
  wait_until 5 process_gone || fail "$1: the program is still running"
  wait "$PROGRAM_PID" 2>/dev/null || true
}

stop_program() {
  kill "$PID" 2>/dev/null || true
  wait_until 5 process_gone || kill -9 "$PID" 2>/dev/null || true
  wait "$PROGRAM_PID" 2>/dev/null || true
}

# --- a StatusNotifierItem host: a desktop panel with only its status tray --------------------

# Writes the panel's user configuration: one panel at the top holding the status tray alone.
e2e_panel_config() {
  local dir="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
  mkdir -p "$dir"
  cat >"$dir/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="length" type="uint" value="100"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
}

# Whether a StatusNotifierItem host is registered on the session bus.
e2e_sni_host_ready() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:IsStatusNotifierHostRegistered 2>/dev/null | grep -q 'boolean true'
}

# Starts the panel (PANEL_PID) and waits up to 20 s for its tray to register as host.
e2e_start_panel() {
  [ -f "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" ] || e2e_panel_config
  xfce4-panel --disable-wm-check >>"$E2E_DIR/panel.log" 2>&1 &
  PANEL_PID=$!
  E2E_PIDS+=("$PANEL_PID")
  wait_until 20 e2e_sni_host_ready || fail "the panel's status tray did not register as host"
}

# Ends the panel and the status tray it runs in a process of its own.
e2e_stop_panel() {
  pkill -TERM -P "$PANEL_PID" 2>/dev/null || true
  kill "$PANEL_PID" 2>/dev/null || true
  wait "$PANEL_PID" 2>/dev/null || true
  wait_until 5 "dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher 2>/dev/null |
    grep -q 'boolean false'" || fail "the status tray's watcher outlived the panel"
}

# Ends what the bus started for the panel (the settings daemon).
e2e_stop_bus_services() {
  local pid
  pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.xfce.Xfconf 2>/dev/null |
    awk '/uint32/ {print $2}')
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
}

# The items registered with the watcher, one "bus/path" a line.
e2e_sni_items() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems 2>/dev/null | sed -n 's/^ *string "\(.*\)"$/\1/p'
}
