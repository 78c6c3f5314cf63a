#!/usr/bin/env bash
# Settings files of any size: "defaults.inf" and "showwarning.inf" are each made a sparse file of
# 100 GiB after their first bytes (truncate: an instant for anyone who may write the folder the
# program is started from). The program reads no more than the first MiB of each, so its main
# window shows as after any start: the first value of "defaults.inf" gives both options (the second
# runs into the cut and fails its read), the marker's value runs into it too, so the notice shows;
# and a second start still ends at once.
#
# The time from the start to the main window is printed. For measurements, TVL_HUGE_KIND=blanks
# puts a GiB of blanks after the files' first bytes instead (written out, not sparse), =small
# leaves the files at their first bytes, and TVL_HUGE_WAIT sets the wait for the window (20 s).
# Runs inside its own network namespace; "Enable fast connection ." stays off throughout.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_begin "$@"

NOTICE_CAPTION="please read! (Tarvolink)"
kind=${TVL_HUGE_KIND:-sparse}
wait_s=${TVL_HUGE_WAIT:-20}

printf ' 0 \r\n' >"$WORK/defaults.inf"
printf 'done' >"$WORK/showwarning.inf"
case $kind in
  small) ;;
  sparse) truncate -s 100G "$WORK/defaults.inf" "$WORK/showwarning.inf" ;;
  blanks)
    for file in defaults.inf showwarning.inf; do
      head -c 1G /dev/zero | tr '\0' ' ' >>"$WORK/$file"
    done
    ;;
  *) fail "TVL_HUGE_KIND is sparse, blanks or small, not $kind" ;;
esac
note "$(du -h --apparent-size "$WORK/defaults.inf" | cut -f1) apparent, $(du -h "$WORK/defaults.inf" | cut -f1) on disk, each file"

start=$(date +%s%N)
e2e_start_program
window=$(e2e_wait_window "$E2E_CAPTION" "$wait_s") ||
  fail "no main window within $wait_s s of the start"
note "main window after $((($(date +%s%N) - start) / 1000000)) ms"
# The marker's value ran into the cut, so the notice is due (a small marker reads "done").
[ "$kind" = small ] || e2e_wait_window "$NOTICE_CAPTION" 10 >/dev/null || fail "the notice did not show"

# A second start meets the first's lock and ends at once, without a window.
status=0
(cd "$WORK" && timeout 10 "$PROGRAM") >"$E2E_DIR/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the second start did not end by itself (status $status)"
[ "$(e2e_main_windows | wc -l)" -eq 1 ] || fail "more than one main window"
[ -n "$(e2e_program_pid)" ] || fail "the first program ended"
note "window $window; a second start ended at once"
note "PASS"
