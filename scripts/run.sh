#!/usr/bin/env bash
# Installs what is missing, builds Tarvolink and starts it. Its settings live in the directory it
# is started from. With no display, it starts on a virtual one (Xvfb) and says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/deps.sh"
cmake --preset release -S "$root" >/dev/null
cmake --build "$root/build/release" -j"$(nproc)" --target tarvolink

program="$root/build/release/bin/tarvolink"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting Tarvolink on a virtual display (Xvfb). Stop it with Ctrl+C."
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$program"
fi
exec "$program"
