#!/usr/bin/env bash
# Sourced by the fuzz runners. fuzz_seed TARGET DIR: copies the seed corpus of a fuzz target
# (fuzz/corpus/<X> for X_fuzz, or fuzz/corpus/<first word of X>) into DIR, so that the seeds in
# the tree stay as they are. The runner sets root to the top of the tree.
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
