#!/usr/bin/env bash
# Builds scripts/reliability/probe_driver.cpp against the libraries of a build directory (made with
# the same compiler and flags, sanitizers included when that build has them).
#   scripts/reliability/build_driver.sh BUILD_DIR   -> BUILD_DIR/bin/probe_driver
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(readlink -f "$1")
cmake --build "$build" -j2 --target tvl_app >"$build/probe_driver-build.log" 2>&1 || { cat "$build/probe_driver-build.log" >&2; exit 1; }
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
flags=(-std=c++20 -g -O1 -Wall -Wextra -Wpedantic -Werror)
if grep -q '^TVL_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  # shellcheck disable=SC2054
  flags+=(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
fi
mkdir -p "$build/bin"
"$cxx" "${flags[@]}" -I"$root/src" -I"$root/tests" \
  "$root/scripts/reliability/probe_driver.cpp" "$root/tests/support/fake_toolkit.cpp" \
  -o "$build/bin/probe_driver" \
  "$build/src/libtvl_app.a" "$build/src/libtvl_keepalive.a" "$build/src/libtvl_identity.a" \
  "$build/src/libtvl_settings.a" "$build/src/libtvl_tray.a" "$build/src/libtvl_platform.a"
echo "$build/bin/probe_driver"
