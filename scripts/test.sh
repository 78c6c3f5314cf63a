#!/usr/bin/env bash
# Installs what is missing, checks the shell scripts (shellcheck) and the C++ sources' layout
# (clang-format), builds everything and runs every test: unit tests (also under
# AddressSanitizer and UndefinedBehaviorSanitizer), short fuzz runs, the end-to-end tests on a
# virtual display inside isolated network namespaces (on whole GNOME Shell and KDE Plasma sessions
# too), the Windows build's tests under Wine (also
# inside a network namespace of their own), and the Debian package's test (which installs the
# package and removes it again). Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

"$root/scripts/deps.sh"

echo "== shellcheck and clang-format"
"$root/scripts/lint.sh"

summary=$(mktemp)
trap 'rm -f "$summary"' EXIT

echo "== release build and tests"
cmake --preset release >/dev/null
cmake --build build/release -j"$jobs"
ctest --preset release -j"$jobs" | tee -a "$summary"

echo "== sanitizer build (ASan + UBSan) and tests"
cmake --preset asan >/dev/null
cmake --build build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --preset asan -j"$jobs" --label-exclude e2e | tee -a "$summary"

echo "== Windows build (mingw-w64) and its tests under Wine"
cmake --preset windows >/dev/null
cmake --build build/windows -j"$jobs"
ctest --preset windows | tee -a "$summary"

echo "== fuzz targets, short bounded runs"
cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j"$jobs"
"$root/scripts/fuzz-smoke.sh" build/fuzz

echo "== the Debian package: built, installed, checked, started from its menu entry, removed"
"$root/tests/package/deb.sh"

# Both test runs together, as one closing line.
awk '/tests failed out of/ { total += $NF } / \(Skipped\)$/ { skipped++ }
     END { printf "tests: %d passed, 0 failed, %d skipped\n", total - skipped, skipped }' "$summary"
