#!/usr/bin/env bash
# The Windows program's command line under Wine. With the standard handles a script gives it,
# --help and --version print there and end with 0, an unknown option says so on the standard error
# and ends with 2. --autostart on makes the Startup shortcut the installer makes (this program,
# started in %APPDATA%\Tarvolink), --autostart off removes it.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wine_lib.sh"
wine_begin "$@"

# run_program ARGUMENTS...: the program's exit status in STATUS, its output in OUT and ERR.
run_program() {
  STATUS=0
  (cd "$WORK" && exec wine "$WORK_PROGRAM" "$@") >"$E2E_DIR/out" 2>"$E2E_DIR/err" || STATUS=$?
  OUT=$(tr -d '\r' <"$E2E_DIR/out")
  ERR=$(tr -d '\r' <"$E2E_DIR/err")
}

# --- with standard handles: the texts on them ------------------------------------------------
run_program --version
[ "$STATUS" -eq 0 ] || fail "--version ended with $STATUS"
[[ $OUT =~ ^tarvolink\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed: $OUT"
version_line=$OUT
run_program --help
[ "$STATUS" -eq 0 ] || fail "--help ended with $STATUS"
grep -q -- "--autostart on" <<<"$OUT" || fail "--help printed: $OUT"
run_program --frobnicate
[ "$STATUS" -eq 2 ] || fail "an unknown option ended with $STATUS, not 2"
grep -q "unknown option '--frobnicate'" <<<"$ERR" || fail "an unknown option said: $ERR"
wine_program_runs && fail "a command line left the program running"
note "--version, --help and an unknown option answer on the standard handles"

# --- --autostart on and off: the installer's Startup shortcut ---------------------------------
IFS='?' read -r APPDATA_W < <(wine cmd /c echo "%APPDATA%" 2>/dev/null | tr -d '\r')
[[ $APPDATA_W == C:\\* ]] || fail "no user folder: $APPDATA_W"
LINK=$(unix_path "$APPDATA_W\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\Tarvolink.lnk")
rm -f "$LINK"
run_program --autostart on
[ "$STATUS" -eq 0 ] || fail "--autostart on ended with $STATUS: $ERR"
[ -f "$LINK" ] || fail "--autostart on made no $LINK: $OUT"
grep -q "was written" <<<"$OUT" || fail "--autostart on said: $OUT"
fields=$(shortcut_fields "$LINK") || fail "unreadable shortcut $LINK"
program_w=$(wine winepath -w "$WORK_PROGRAM" 2>/dev/null | tr -d '\r')
[ "$fields" = "$program_w"$'\n'"$APPDATA_W\\Tarvolink" ] ||
  fail "the Startup shortcut's target and working folder are: $fields"
[ -d "$(unix_path "$APPDATA_W\\Tarvolink")" ] || fail "--autostart on made no settings folder"
run_program --autostart on
grep -q "was replaced" <<<"$OUT" || fail "a second --autostart on said: $OUT"
run_program --autostart off
[ "$STATUS" -eq 0 ] || fail "--autostart off ended with $STATUS: $ERR"
[ ! -e "$LINK" ] || fail "--autostart off left $LINK"
grep -q "was removed" <<<"$OUT" || fail "--autostart off said: $OUT"
run_program --autostart off
[ "$STATUS" -eq 0 ] || fail "a second --autostart off ended with $STATUS"
note "--autostart on wrote the Startup shortcut (this program, in the settings folder), off removed it"
note "$version_line: PASS"
