#!/usr/bin/env bash
# A short, bounded run of every fuzz target of a fuzz build (the "fuzz" preset).
#   scripts/fuzz-smoke.sh [fuzz build dir] [seconds per target]
# Each target X_fuzz starts from its seed corpus fuzz/corpus/<X> or fuzz/corpus/<first word of X>
# (copied, so the seeds in the tree stay as they are). Fails when a target finds a crash, a leak,
# a timeout or runs out of memory, or when there is no target to run.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/fuzz}"
seconds="${2:-25}"
bin="$build/bin"
source "$root/scripts/fuzz-seeds.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/tvl-fuzz-smoke.XXXXXX")"
trap 'rm -rf "$work"' EXIT

shopt -s nullglob
targets=("$bin"/*_fuzz)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz-smoke: no *_fuzz targets in $bin" >&2
  exit 1
fi

failed=0
for target in "${targets[@]}"; do
  [ -x "$target" ] || continue
  name="$(basename "$target")"
  corpus="$work/$name/corpus"
  artifacts="$work/$name/artifacts"
  mkdir -p "$artifacts"
  fuzz_seed "$target" "$corpus"
  mapfile -t flags < <(fuzz_flags "$target")
  echo "fuzz-smoke: $name for ${seconds}s ($(find "$corpus" -mindepth 1 -maxdepth 1 | wc -l) seeds) ${flags[*]}"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${flags[@]}" \
      -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" >"$work/$name/log" 2>&1; then
    failed=1
    echo "fuzz-smoke: $name FOUND A FAULT" >&2
    tail -n 60 "$work/$name/log" >&2
    for artifact in "$artifacts"/*; do
      echo "fuzz-smoke: input $(basename "$artifact"): $(od -An -tx1 -N64 "$artifact" | tr -s ' \n' ' ')" >&2
      mkdir -p "$build/fuzz-findings" && cp "$artifact" "$build/fuzz-findings/$name-$(basename "$artifact")"
    done
  else
    grep -E '^(Done [0-9]+ runs|stat::(number_of_executed_units|new_units_added|peak_rss_mb))' "$work/$name/log" || true
  fi
done
exit $failed
