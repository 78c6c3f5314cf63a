#!/usr/bin/env bash
# Long fuzz runs: every libFuzzer target of a fuzz build, each for SECONDS, two at a time, at the
# lowest priority. Each target starts from its seeds in fuzz/corpus/ (copied; the grown corpus
# stays in the build directory) and prints its final figures: executions, coverage (cov, ft) and
# corpus size. Fails when a target finds a crash, a leak, a timeout or runs out of memory.
#   scripts/reliability/fuzz_long.sh [fuzz build dir=build/fuzzlong] [seconds=600]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(readlink -f "${1:-$root/build/fuzzlong}")
seconds=${2:-600}
out="$build/fuzz-long"
source "$root/scripts/fuzz-seeds.sh"
mkdir -p "$out"

run() {
  local target=$1 name corpus flags
  name=$(basename "$target")
  corpus="$out/$name/corpus"
  mkdir -p "$out/$name/artifacts"
  fuzz_seed "$target" "$corpus"
  mapfile -t flags < <(fuzz_flags "$target")
  nice -n 19 "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${flags[@]}" \
    -artifact_prefix="$out/$name/artifacts/" -print_final_stats=1 "$corpus" \
    >"$out/$name/log" 2>&1
  echo $? >"$out/$name/status"
}

targets=("$build"/bin/*_fuzz)
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  run "${targets[i]}" &
  [ $((i + 1)) -lt ${#targets[@]} ] && run "${targets[i + 1]}" &
  wait
done

failed=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  log="$out/$name/log"
  status=$(cat "$out/$name/status")
  final=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)
  [ -n "$final" ] || final=$(grep -E '^#[0-9]+[[:space:]]' "$log" | tail -n 1)
  execs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log")
  corpus=$(find "$out/$name/corpus" -mindepth 1 -maxdepth 1 | wc -l)
  findings=$(find "$out/$name/artifacts" -mindepth 1 -maxdepth 1 | wc -l)
  echo "$name: status $status; executions $execs; final: $final; corpus files $corpus; findings $findings"
  if [ "$status" != 0 ] || [ "$findings" != 0 ]; then
    failed=1
    grep -E 'ERROR|SUMMARY|runtime error' "$log" | head -n 5
  fi
done
exit $failed
