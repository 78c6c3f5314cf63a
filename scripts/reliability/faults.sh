#!/usr/bin/env bash
# Runs every fault case and prints PASS or FAIL for each (its log goes to RESULTS/<case>.log).
#   scripts/reliability/faults.sh PROGRAM BUILD_DIR [RESULTS=/tmp/tvl-faults]
# PROGRAM is the program to test (globe.ani beside it); BUILD_DIR the build directory it came
# from, whose libraries the probe driver is built against. Needs root (namespaces, mounts).
here=$(cd "$(dirname "$0")" && pwd)
program=$(readlink -f "$1")
build=$(readlink -f "$2")
results=${3:-/tmp/tvl-faults}
mkdir -p "$results"
export TVL_FAULT_RESULTS=$results

cases=(
  "unwritable_dir|$program"
  "settings_is_directory|$program"
  "no_icmp_permission|$build"
  "no_route|$program $build"
  "tray_restart|$program"
  "no_tray_host|$program"
  "watcher_handover|$program"
  "bus_lost|$program"
  "kill_during_close|$program"
  "ten_starts|$program"
  "damaged_globe|$program"
  "session_end|$program"
  "planted_settings_link|$program"
  "planted_link_group_folder|$program"
  "lock_squatted|$program"
  "lock_folders_lost|$program"
)
failed=0
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  # shellcheck disable=SC2086
  if timeout 600 "$here/fault_$name.sh" ${entry#*|} >"$results/$name.log" 2>&1; then
    echo "PASS $name: $(grep -v '^-- picture' "$results/$name.log" | grep '^-- ' | grep -v PASS | tail -n 1 | cut -c4-)"
  else
    echo "FAIL $name: $(grep -m1 FAIL "$results/$name.log" || tail -n 1 "$results/$name.log")"
    failed=1
  fi
done
exit $failed
