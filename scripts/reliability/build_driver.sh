#!/usr/bin/env bash
# Builds the probe driver (scripts/reliability/probe_driver.cpp, the CMake target probe_driver) in
# a build directory made with the tests, and prints its path.
#   scripts/reliability/build_driver.sh BUILD_DIR   -> BUILD_DIR/bin/probe_driver
set -euo pipefail
build=$(readlink -f "$1")
cmake --build "$build" -j2 --target probe_driver >"$build/probe_driver-build.log" 2>&1 ||
  { cat "$build/probe_driver-build.log" >&2; exit 1; }
echo "$build/bin/probe_driver"
