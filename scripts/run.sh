#!/usr/bin/env bash
# Installs what building and running need (when missing), builds Tarvolink (without its tests)
# and starts it. Its settings live in the directory it is started from. With no display, it
# starts on a virtual one (Xvfb) and says so. Options are passed on to the program
# (./scripts/run.sh --autostart on).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/deps.sh" run
cmake --preset run -S "$root" >/dev/null
cmake --build "$root/build/run" -j"$(nproc)" --target tarvolink tarvolink-launch

program="$root/build/run/bin/tarvolink"
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting Tarvolink on a virtual display (Xvfb). Stop it with Ctrl+C."
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$program"
fi
exec "$program" "$@"
