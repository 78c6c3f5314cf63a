#!/usr/bin/env bash
# The Windows installer under Wine, as a user and a script would use it, inside an isolated
# network namespace:
#   tests/package/windows_installer.sh PROGRAM SETUP
# PROGRAM is the build's tarvolink.exe, SETUP the tarvolink-VERSION-setup.exe made from it.
# Refused at once: /AUTOSTART= with a value other than 0 or 1, and a program file that cannot be
# written (exit code not 0, nothing registered, no shortcut). A silent install asking for the start at
# logon: the files, both shortcuts (target and working folder), the uninstall key's values; the
# program started through its Start-menu shortcut shows its window, and "close" writes its settings
# into the settings folder; a silent install while a copy runs ends it whatever it shows (in the
# tray, started hidden, its first-run notice open) and waits for its process to end before it puts
# every file back, keeping the start at logon; /D= to another folder moves the install there; the
# quiet uninstall, with a message box of the program open, ends the program and has removed the
# folder, both shortcuts and the key, but not the settings, by the time it returns; beside a copy
# that will not end, the installer stops without installing (exit code 2).
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/windows/wine_lib.sh"
# Each step with the seconds since the start, for the record of how long the installer takes.
note() { echo "-- [${SECONDS} s] $*"; }

SETUP=$(readlink -f "$2")
wine_begin "$@"
[ -f "$SETUP" ] || fail "no installer at $2"

KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvolink'
# Every run of a Wine program takes seconds on a loaded machine: the user's folders in one.
IFS='?' read -r APPDATA_W LOCALAPPDATA_W < <(wine cmd /c echo "%APPDATA%?%LOCALAPPDATA%" 2>/dev/null |
  tr -d '\r')
[[ $APPDATA_W == C:\\* && $LOCALAPPDATA_W == C:\\* ]] || fail "no user folders: $APPDATA_W $LOCALAPPDATA_W"
INSTALL_W="$LOCALAPPDATA_W\\Programs\\Tarvolink"
SETTINGS_W="$APPDATA_W\\Tarvolink"
INSTALL=$(unix_path "$INSTALL_W")
MOVED_INSTALL_W="$LOCALAPPDATA_W\\Tarvolink-moved"
MOVED_INSTALL=$(unix_path "$MOVED_INSTALL_W")
SETTINGS=$(unix_path "$SETTINGS_W")
PROGRAMS=$(unix_path "$APPDATA_W\\Microsoft\\Windows\\Start Menu\\Programs")
START_MENU_LINK="$PROGRAMS/Tarvolink.lnk"
STARTUP_LINK="$PROGRAMS/StartUp/Tarvolink.lnk"

# The prefix is shared with the other runs: nothing of an earlier, failed run stays, and nothing of
# this one.
forget_install() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$INSTALL" "$MOVED_INSTALL" "$SETTINGS" "$START_MENU_LINK" "$STARTUP_LINK" \
    "$(unix_path "C:\\tvl-blocker")"
  # The stopped session has saved the user's registry: Wine is started only when the key is there.
  if grep -qF '[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarvolink]' \
    "$WINEPREFIX/user.reg" 2>/dev/null; then
    wine reg delete "$KEY" /f >/dev/null 2>&1 || true
    wineserver -w 2>/dev/null || true
  fi
}
installer_cleanup() {
  forget_install
  wine_cleanup
}
forget_install
trap installer_cleanup EXIT

# run_setup ARGUMENTS...: the installer, waited for; its exit code.
run_setup() {
  local status=0
  wine "$SETUP" "$@" >>"$E2E_DIR/setup.log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "the installer $* ended with $status"
}

expect_shortcut() {
  local link=$1 fields
  [ -f "$link" ] || fail "no shortcut $link"
  fields=$(shortcut_fields "$link") || fail "unreadable shortcut $link"
  [ "$fields" = "$INSTALL_W\\tarvolink.exe"$'\n'"$SETTINGS_W" ] ||
    fail "$link: target and working folder are: $fields"
}

# read_key: the uninstall key's values into KEY_VALUES; reg_value NAME: one of them.
read_key() { KEY_VALUES=$(wine reg query "$KEY" 2>/dev/null | tr -d '\r'); }
reg_value() { sed -n "s/^ *$1 *REG_[A-Z_]* *//p" <<<"$KEY_VALUES"; }

installed_files() { find "$INSTALL" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' '; }

# nothing_installed WHAT: no folder, no key, no shortcut.
nothing_installed() {
  [ ! -e "$INSTALL" ] || fail "$1: the folder $INSTALL was made"
  [ ! -e "$START_MENU_LINK" ] || fail "$1: the Start-menu shortcut was made"
  [ ! -e "$STARTUP_LINK" ] || fail "$1: the Startup shortcut was made"
  ! wine reg query "$KEY" >/dev/null 2>&1 || fail "$1: the uninstall key was written"
}

# --- refused at once: a wrong /AUTOSTART=, a program file that cannot be written --------------
status=0
wine "$SETUP" /S /AUTOSTART=yes >>"$E2E_DIR/setup.log" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "/AUTOSTART=yes ended with $status, not 2"
nothing_installed "/AUTOSTART=yes"
# A folder where the program's file would be written: the file cannot be written.
BLOCKER=$(unix_path "C:\\tvl-blocker")
mkdir -p "$BLOCKER/Tarvolink/tarvolink.exe"
status=0
wine "$SETUP" /S '/D=C:\tvl-blocker\Tarvolink' >>"$E2E_DIR/setup.log" 2>&1 || status=$?
rm -rf "$BLOCKER"
[ "$status" -ne 0 ] || fail "an install whose program file cannot be written ended with 0"
nothing_installed "a program file that cannot be written"
note "/AUTOSTART=yes and a file that cannot be written: refused, nothing installed"

# --- a silent install with the start at logon --------------------------------------------------
started=$(date +%s%N)
run_setup /S /AUTOSTART=1
note "silent install: $((($(date +%s%N) - started) / 1000000)) ms"
[ "$(installed_files)" = "LICENSE.txt globe.ani tarvolink.exe uninstall.exe " ] ||
  fail "installed: $(installed_files)"
cmp -s "$PROGRAM" "$INSTALL/tarvolink.exe" || fail "the installed program is not the build's"
cmp -s "$(dirname "$PROGRAM")/globe.ani" "$INSTALL/globe.ani" || fail "globe.ani differs"
grep -q "^MIT License" "$INSTALL/LICENSE.txt" || fail "no licence"
[ -d "$SETTINGS" ] || fail "no settings folder $SETTINGS"
[ -z "$(ls -A "$SETTINGS")" ] || fail "the settings folder is not empty: $(ls -A "$SETTINGS")"
expect_shortcut "$START_MENU_LINK"
expect_shortcut "$STARTUP_LINK"
note "files, settings folder and both shortcuts in place"

read_key
version=$(basename "$SETUP" -setup.exe)
version=${version#tarvolink-}
for pair in "DisplayName|Tarvolink" "DisplayVersion|$version" "Publisher|Tarvolink" \
  "DisplayIcon|$INSTALL_W\\tarvolink.exe,0" "InstallLocation|$INSTALL_W" \
  "UninstallString|\"$INSTALL_W\\uninstall.exe\"" \
  "QuietUninstallString|\"$INSTALL_W\\uninstall.exe\" /S _?=$INSTALL_W"; do
  value=$(reg_value "${pair%%|*}")
  [ "$value" = "${pair#*|}" ] || fail "${pair%%|*} is \"$value\", not \"${pair#*|}\""
done
size=$(reg_value EstimatedSize)
kilobytes=$(($(du -sk --apparent-size "$INSTALL" | cut -f1)))
{ [ -n "$size" ] && [ $((size)) -gt 0 ] && [ $((size - kilobytes)) -le 8 ] &&
  [ $((kilobytes - size)) -le 8 ]; } || fail "EstimatedSize is $size for $kilobytes KB"
note "the uninstall key holds every value (EstimatedSize $((size)) KB)"

# --- started from the Start menu: the window, and "close" writes into the settings folder -------
start_from_menu() {
  (cd / && exec wine start "$APPDATA_W\\Microsoft\\Windows\\Start Menu\\Programs\\Tarvolink.lnk") \
    >>"$E2E_DIR/program.log" 2>&1 || fail "$1: wine start failed: $(tail -n 3 "$E2E_DIR/program.log")"
  wait_until 60 'wine_program_runs' || fail "$1: the shortcut started no program"
}
printf 'done\r\n' >"$SETTINGS/showwarning.inf"  # no first-run notice in front of the window
start_from_menu "first start"
window=$(e2e_wait_window "$E2E_CAPTION" 60) || fail "the main window did not show"
wine_click_close "$window"
wait_until 10 '[ -f "$SETTINGS/defaults.inf" ]' || fail "\"close\" wrote nothing into $SETTINGS"
printf ' 0 \r\n 0 \r\n1\r\n1\r\n' | cmp -s - "$SETTINGS/defaults.inf" ||
  fail "\"close\" wrote: $(od -An -c "$SETTINGS/defaults.inf")"
wait_until 20 '! main_window_shown' || fail "the window stayed on the screen after close"
wine_program_runs || fail "the program ended on close"
note "started from the Start menu: window shown, \"close\" wrote 16 bytes into $SETTINGS_W"

# --- an upgrade while it runs (in the tray): it ends, every file is new, the logon choice stays --
touch -d 2001-01-01 "$INSTALL/tarvolink.exe"
printf 'old' >"$INSTALL/globe.ani"
printf 'old' >"$INSTALL/LICENSE.txt"
run_setup /S
wine_program_runs && fail "the upgrade left the running program running"
[ "$(stat -c %Y "$INSTALL/tarvolink.exe")" -gt "$(date -d 2001-01-02 +%s)" ] ||
  fail "the upgrade did not write the program"
cmp -s "$PROGRAM" "$INSTALL/tarvolink.exe" || fail "the upgraded program is not the build's"
cmp -s "$(dirname "$PROGRAM")/globe.ani" "$INSTALL/globe.ani" || fail "the upgrade left the old globe"
grep -q "^MIT License" "$INSTALL/LICENSE.txt" || fail "the upgrade left the old licence"
[ "$(installed_files)" = "LICENSE.txt globe.ani tarvolink.exe uninstall.exe " ] ||
  fail "after the upgrade: $(installed_files)"
expect_shortcut "$START_MENU_LINK"
expect_shortcut "$STARTUP_LINK"
printf ' 0 \r\n 0 \r\n1\r\n1\r\n' | cmp -s - "$SETTINGS/defaults.inf" || fail "the upgrade touched the settings"
note "upgrade over the running program: it ended, new files in place, start at logon kept"

# --- an upgrade while a copy shows its first-run notice, and while one started hidden ------------
rm -f "$SETTINGS/showwarning.inf"
start_from_menu "start with the notice"
e2e_wait_window "$E2E_NOTICE_CAPTION" 60 >/dev/null || fail "the first-run notice did not show"
run_setup /S
wine_program_runs && fail "the upgrade left the program with its notice running"
e2e_wait_window "$E2E_NOTICE_CAPTION" 1 >/dev/null && fail "the notice stayed on the screen"
printf 'done\r\n' >"$SETTINGS/showwarning.inf"
note "upgrade over a copy with its first-run notice open: it ended"

cp "$SETTINGS/defaults.inf" "$E2E_DIR/defaults.kept"
printf ' 1 \r\n 0 \r\n1\r\n1\r\n' >"$SETTINGS/defaults.inf"  # hidden at start
start_from_menu "hidden start"
run_setup /S
wine_program_runs && fail "the upgrade left the program started hidden running"
cp "$E2E_DIR/defaults.kept" "$SETTINGS/defaults.inf"
note "upgrade over a copy started hidden: it ended"

# --- /D= to another folder: the install moves there ---------------------------------------------
OLD_INSTALL=$INSTALL
INSTALL_W=$MOVED_INSTALL_W
INSTALL=$MOVED_INSTALL
run_setup /S "/D=$INSTALL_W"
[ ! -e "$OLD_INSTALL" ] || fail "the old copy stayed: $(ls -A "$OLD_INSTALL")"
[ "$(installed_files)" = "LICENSE.txt globe.ani tarvolink.exe uninstall.exe " ] ||
  fail "moved: $(installed_files)"
read_key
[ "$(reg_value InstallLocation)" = "$INSTALL_W" ] || fail "the key gives $(reg_value InstallLocation)"
expect_shortcut "$START_MENU_LINK"
expect_shortcut "$STARTUP_LINK"
note "/D= to another folder: the install moved, the old copy is gone"

# --- the quiet uninstall, with a message box of the program open ---------------------------------
# "close" cannot write its settings where a folder stands: the program says so in a message box.
mv "$SETTINGS/defaults.inf" "$E2E_DIR/defaults.kept"
mkdir "$SETTINGS/defaults.inf"
start_from_menu "second start"
window=$(e2e_wait_window "$E2E_CAPTION" 60) || fail "the main window did not show"
wine_click_close "$window"
e2e_wait_window "Tarvolink" 20 >/dev/null || fail "no message box about the settings"
# The quiet uninstall's command as the key gives it: the quoted program, then its switches.
uninstall=$(read_key && reg_value QuietUninstallString)
uninstaller=${uninstall#\"}
uninstaller=${uninstaller%%\"*}
read -r -a switches <<<"${uninstall##*\" }"
status=0
(cd / && exec wine "$uninstaller" "${switches[@]}") >>"$E2E_DIR/setup.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the quiet uninstall ended with $status"
# Run in place, it returns when it is done: everything is gone by then, but the running
# uninstaller itself where the system cannot move it away (Wine: it goes at the next start).
[ ! -e "$INSTALL" ] || [ "$(ls -A "$INSTALL")" = uninstall.exe ] ||
  fail "the program folder stayed: $(ls -A "$INSTALL")"
wine_program_runs && fail "the uninstaller left the program with its message box running"
rmdir "$SETTINGS/defaults.inf"
mv "$E2E_DIR/defaults.kept" "$SETTINGS/defaults.inf"
[ ! -e "$START_MENU_LINK" ] || fail "the Start-menu shortcut stayed"
[ ! -e "$STARTUP_LINK" ] || fail "the Startup shortcut stayed"
! wine reg query "$KEY" >/dev/null 2>&1 || fail "the uninstall key stayed"
printf ' 0 \r\n 0 \r\n1\r\n1\r\n' | cmp -s - "$SETTINGS/defaults.inf" || fail "the settings are gone"
note "quiet uninstall over a message box: program ended; folder, shortcuts and key gone when it returned; settings kept"

# --- a copy that will not end: the installer stops, installs nothing, and says so ---------------
(cd / && exec wine "$(dirname "$PROGRAM")/tvl_stubborn_window.exe") >>"$E2E_DIR/program.log" 2>&1 &
e2e_wait_window "$E2E_CAPTION" 60 >/dev/null || fail "the stubborn window did not show"
status=0
wine "$SETUP" /S >>"$E2E_DIR/setup.log" 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "the installer ended with $status beside a copy that will not end"
# (The uninstaller that ran in place may still lie in the folder until the next start.)
[ ! -e "$INSTALL/tarvolink.exe" ] || fail "the installer installed beside a copy that will not end"
! wine reg query "$KEY" >/dev/null 2>&1 || fail "the installer registered beside a copy that will not end"
note "a copy that will not end: the silent install stopped with exit code 2, nothing installed"
note "PASS"
