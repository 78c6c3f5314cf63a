#!/usr/bin/env bash
# Sourced by the fuzz runners. fuzz_seed TARGET DIR: copies the seed corpus of a fuzz target
# (fuzz/corpus/<X> for X_fuzz, or fuzz/corpus/<first word of X>) into DIR, so that the seeds in
# the tree stay as they are. fuzz_flags TARGET: the target's own libFuzzer flags, one a line, from
# fuzz/<X>_fuzz.flags (such as a -max_len above libFuzzer's default of 4096 bytes for a target
# whose input must grow past a bound). The runner sets root to the top of the tree.
: "${root:?the runner sets root}"
fuzz_seed() {
  local stem seeds
  stem=$(basename "$1")
  stem=${stem%_fuzz}
  mkdir -p "$2"
  for seeds in "$root/fuzz/corpus/$stem" "$root/fuzz/corpus/${stem%%_*}"; do
    if [ -d "$seeds" ]; then
      cp -r "$seeds"/. "$2"/
      return 0
    fi
  done
}

fuzz_flags() {
  local flags
  flags="$root/fuzz/$(basename "$1").flags"
  [ -f "$flags" ] || return 0
  grep -v -e '^#' -e '^[[:space:]]*$' "$flags"
}
