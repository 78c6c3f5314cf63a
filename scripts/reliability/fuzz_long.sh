#!/usr/bin/env bash
# Long fuzz runs: every libFuzzer target of a fuzz build, each for SECONDS, two at a time, at the
# lowest priority. Each target starts from its seeds in fuzz/corpus/ (copied; the grown corpus
# stays in the build directory) and prints its final figures: executions, coverage (cov, ft) and
# corpus size. Fails when a target finds a crash, a leak, a timeout or runs out of memory.
#   scripts/reliability/fuzz_long.sh [fuzz build dir=build/fuzz, the "fuzz" preset] [seconds=600]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(readlink -f "${1:-$root/build/fuzz}")
seconds=${2:-600}
out="$build/fuzz-long"
source "$root/scripts/fuzz_lib.sh"
mkdir -p "$out"

run() { fuzz_run "$1" "$out/$(basename "$1")" "$seconds" nice -n 19; }

targets=("$build"/bin/*_fuzz)
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  run "${targets[i]}" &
  [ $((i + 1)) -lt ${#targets[@]} ] && run "${targets[i + 1]}" &
  wait
done

failed=0
for target in "${targets[@]}"; do
  fuzz_report "$target" "$out/$(basename "$target")" || failed=1
done
exit $failed
