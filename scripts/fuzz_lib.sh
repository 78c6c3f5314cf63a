#!/usr/bin/env bash
# Sourced by the fuzz runners (scripts/fuzz-smoke.sh, scripts/reliability/fuzz_long.sh): one run of
# a libFuzzer target from its seeds, and its report. The runner sets root to the top of the tree.
: "${root:?the runner sets root}"

# fuzz_seed TARGET DIR: copies the seed corpus of a fuzz target (fuzz/corpus/<X> for X_fuzz, or
# fuzz/corpus/<first word of X>) into DIR, so that the seeds in the tree stay as they are.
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

# fuzz_flags TARGET: the target's own libFuzzer flags, one a line, from fuzz/<X>_fuzz.flags (such
# as a -max_len above libFuzzer's default of 4096 bytes for a target whose input must grow past a
# bound).
fuzz_flags() {
  local flags
  flags="$root/fuzz/$(basename "$1").flags"
  [ -f "$flags" ] || return 0
  grep -v -e '^#' -e '^[[:space:]]*$' "$flags"
}

# fuzz_run TARGET DIR SECONDS [PREFIX...]: runs TARGET for SECONDS from its seeds (copied into
# DIR/corpus, which grows there) with its own flags, each input with 10 s and 2 GB at most, through
# PREFIX (such as nice -n 19) when given: its output in DIR/log, its exit status in DIR/status, what
# it finds in DIR/artifacts/.
fuzz_run() {
  local target=$1 dir=$2 seconds=$3 status=0 flags
  shift 3
  mkdir -p "$dir/artifacts"
  fuzz_seed "$target" "$dir/corpus"
  mapfile -t flags < <(fuzz_flags "$target")
  "$@" "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${flags[@]}" \
    -artifact_prefix="$dir/artifacts/" -print_final_stats=1 "$dir/corpus" >"$dir/log" 2>&1 ||
    status=$?
  echo "$status" >"$dir/status"
}

# fuzz_report TARGET DIR: one line of the run's figures (status, executions, coverage and corpus
# size at the end, findings); for a run that found a fault, its errors, the end of its log and the
# first bytes of each finding. Fails then.
fuzz_report() {
  local name log status final execs corpus findings artifact
  name=$(basename "$1")
  log="$2/log"
  status=$(cat "$2/status")
  final=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1)
  [ -n "$final" ] || final=$(grep -E '^#[0-9]+[[:space:]]' "$log" | tail -n 1)
  execs=$(sed -n 's/^stat::number_of_executed_units: //p' "$log")
  corpus=$(find "$2/corpus" -mindepth 1 -maxdepth 1 | wc -l)
  findings=$(find "$2/artifacts" -mindepth 1 -maxdepth 1 | wc -l)
  echo "$name: status $status; executions $execs; final: $final; corpus files $corpus; findings $findings"
  [ "$status" = 0 ] && [ "$findings" = 0 ] && return 0
  echo "$name FOUND A FAULT" >&2
  grep -E 'ERROR|SUMMARY|runtime error' "$log" | head -n 5 >&2
  tail -n 60 "$log" >&2
  for artifact in "$2/artifacts"/*; do
    [ -e "$artifact" ] || continue
    echo "$name: input $(basename "$artifact"): $(od -An -tx1 -N64 "$artifact" | tr -s ' \n' ' ')" >&2
  done
  return 1
}
