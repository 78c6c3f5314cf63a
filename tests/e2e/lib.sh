#!/usr/bin/env bash
# Shared parts of the end-to-end tests: each test runs inside its own network namespace (every
# address is answered by the namespace itself, 10.99.0.0/16 is dropped into a tun device with no
# reader), on its own virtual display, with a window manager and, when asked, a tray host.
#
# A test script sources this file, calls e2e_begin "$@", then uses the helpers below.

set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
note() { echo "-- $*"; }

# Re-runs the calling script inside a fresh network and mount namespace unless it already runs in
# one.
e2e_isolate() {
  if [ "${TVL_E2E_NETNS:-}" != 1 ]; then
    local unshare=(unshare -nm)
    [ "$(id -u)" -eq 0 ] || unshare=(unshare -rnm)
    export TVL_E2E_NETNS=1
    exec "${unshare[@]}" -- bash "$0" "$@"
  fi
  ip link set lo up
  ip route add local default dev lo
  ip tuntap add d0 mode tun
  ip link set d0 up
  ip route add 10.99.0.0/16 dev d0
  # Nothing but this namespace's own interfaces may exist here.
  local links
  links=$(ip -o link show | awk -F': ' '{print $2}' | sort | tr '\n' ' ')
  [ "$links" = "d0 lo " ] || fail "the namespace is not isolated: $links"
  e2e_private_lock_places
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
e2e_cleanup() {
  local pid
  for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
    pid=${E2E_PIDS[i]}
    # The children first: dbus-run-session leaves the program and its bus behind otherwise.
    pkill -TERM -P "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
  sleep 0.3
  for pid in "${E2E_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  [ -n "${E2E_DIR:-}" ] && rm -rf "$E2E_DIR"
}

# e2e_begin PROGRAM [args]: isolates the network, makes a working directory and a display.
e2e_begin() {
  e2e_isolate "$@"
  PROGRAM=$(readlink -f "$1")
  [ -x "$PROGRAM" ] || fail "no program at $1"
  E2E_DIR=$(mktemp -d /tmp/tvl-e2e.XXXXXX)
  trap e2e_cleanup EXIT
  export XDG_RUNTIME_DIR="$E2E_DIR/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  export HOME="$E2E_DIR/home"
  mkdir -p "$HOME"
  WORK="$E2E_DIR/work"
  mkdir -p "$WORK"

  local fifo="$E2E_DIR/displayfd"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >"$E2E_DIR/xvfb.log" 2>&1 &
  E2E_PIDS+=($!)
  local number
  read -r -t 20 number <"$fifo" || fail "Xvfb did not start"
  export DISPLAY=":$number"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  openbox --sm-disable >"$E2E_DIR/openbox.log" 2>&1 &
  E2E_PIDS+=($!)
  sleep 0.5
}

e2e_start_tray() {
  trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
    --transparent false >"$E2E_DIR/trayer.log" 2>&1 &
  TRAYER_PID=$!
  E2E_PIDS+=("$TRAYER_PID")
  sleep 0.5
}

# Starts the program in the working directory; PROGRAM_PID is dbus-run-session's.
e2e_start_program() {
  (cd "$WORK" && exec dbus-run-session -- "$PROGRAM") >"$E2E_DIR/program.log" 2>&1 &
  PROGRAM_PID=$!
  E2E_PIDS+=("$PROGRAM_PID")
}

# The process id of the running program itself.
e2e_program_pid() { pgrep -n -f "^$PROGRAM\$" || true; }

# Waits for a visible window with this exact caption and prints its id.
e2e_wait_window() {
  local caption=$1 timeout=${2:-20} id
  id=$(timeout "$timeout" xdotool search --sync --onlyvisible --name "^$(printf '%s' "$caption" |
    sed 's/[][().*^$]/\\&/g')\$" 2>/dev/null | head -n 1) || true
  [ -n "$id" ] || return 1
  echo "$id"
}

# Colour of one screen pixel as "r,g,b" (8 bits each).
e2e_pixel() {
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*srgb(\([0-9]*,[0-9]*,[0-9]*\)).*/\1/p;s/.*(\([0-9]*,[0-9]*,[0-9]*\)) .*/\1/p' | head -n 1
}
