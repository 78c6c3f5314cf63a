#!/usr/bin/env bash
# A short, bounded run of every fuzz target of a fuzz build (the "fuzz" preset), one after the
# other.
#   scripts/fuzz-smoke.sh [fuzz build dir] [seconds per target]
# Each target X_fuzz starts from its seed corpus fuzz/corpus/<X> or fuzz/corpus/<first word of X>
# (copied, so the seeds in the tree stay as they are). Fails when a target finds a crash, a leak,
# a timeout or runs out of memory, or when there is no target to run; what it found is kept in
# the build's fuzz-findings/.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/fuzz}"
seconds="${2:-25}"
bin="$build/bin"
source "$root/scripts/fuzz_lib.sh"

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
  echo "fuzz-smoke: $name for ${seconds}s"
  fuzz_run "$target" "$work/$name" "$seconds"
  if ! fuzz_report "$target" "$work/$name"; then
    failed=1
    mkdir -p "$build/fuzz-findings"
    for artifact in "$work/$name/artifacts"/*; do
      cp "$artifact" "$build/fuzz-findings/$name-$(basename "$artifact")"
    done
  fi
done
exit $failed
