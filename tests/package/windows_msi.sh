#!/usr/bin/env bash
# The MSI for fleets under Wine's msiexec, as an administrator deploys it, inside an isolated
# network namespace:
#   tests/package/windows_msi.sh PROGRAM MSI
# PROGRAM is the build's tarvolink.exe, MSI the tarvolink-VERSION.msi made from it (its files lie
# in the build's msi folder, from which this test makes a higher version with wixl).
# Exit codes are msiexec's own, as administrators' scripts see them (0, 3010 when a restart is
# needed, 1603 for a failure), read through cmd's "start /wait" (wine's own exit status keeps only
# their low byte). AUTOSTART=yes fails (1603) with nothing installed; msiexec /i /qn puts the
# program into C:\Program Files\Tarvolink, the Start-menu shortcut and the "Apps & features" entry
# (name, version, publisher, icon); the program started from that shortcut, whose working folder is
# Program Files, keeps its settings in the user's %APPDATA%\Tarvolink ("close" writes there, never
# into Program Files); a higher version installed with AUTOSTART=1 while the program runs ends it
# first, replaces the files, adds the Startup shortcut and leaves one product; the lower version
# over it fails (1603) and changes nothing; a still higher version without AUTOSTART keeps the
# Startup shortcut; msiexec /x /qn removes everything, the Startup shortcut included, but the
# user's settings.
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/windows/wine_lib.sh"
note() { echo "-- [${SECONDS} s] $*"; }

MSI=$(readlink -f "$2")
# Installs for the whole machine are kept out of the prefix the other tests share.
export TVL_WINEPREFIX=${TVL_WINEPREFIX_MSI:-$(dirname "$1")/../wineprefix-msi}
wine_begin "$@"
[ -f "$MSI" ] || fail "no MSI at $2"
STAGED=$(dirname "$MSI")/msi
[ -f "$STAGED/tarvolink.exe" ] || fail "no staged files in $STAGED"
version=$(basename "$MSI" .msi)
version=${version#tarvolink-}
IFS=. read -r major minor patch <<<"$version"
higher="$major.$minor.$((patch + 1))"

IFS='?' read -r APPDATA_W PROGRAMFILES_W < <(wine cmd /c echo "%APPDATA%?%ProgramW6432%" \
  2>/dev/null | tr -d '\r')
[[ $APPDATA_W == C:\\* && $PROGRAMFILES_W == C:\\* ]] ||
  fail "no folders: $APPDATA_W $PROGRAMFILES_W"
INSTALL_W="$PROGRAMFILES_W\\Tarvolink"
INSTALL=$(unix_path "$INSTALL_W")
SETTINGS=$(unix_path "$APPDATA_W\\Tarvolink")
UNINSTALL='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

# Nothing of an earlier run, nor of this one, stays in the prefix: a product that cannot be
# removed (one left by a package built wrongly, say) takes the prefix with it, and a new one is
# made.
forget_msi() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  local product
  for product in $(products); do wine msiexec /x "$product" /qn >/dev/null 2>&1 || true; done
  wineserver -w 2>/dev/null || true
  if [ -n "$(products)" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    wine_prepare_prefix
  fi
  rm -rf "$INSTALL" "$SETTINGS"
}
msi_cleanup() {
  forget_msi
  wine_cleanup
}

# The product codes of the installed products named Tarvolink.
products() {
  wine reg query "$UNINSTALL" /s 2>/dev/null | tr -d '\r' | awk '
    /^HKEY_/ { key = $0 }
    /DisplayName/ && $NF == "Tarvolink" { n = split(key, part, "\\"); print part[n] }'
}
# entry_value NAME: a value of the one product's entry.
entry_value() {
  wine reg query "$UNINSTALL\\$(products)" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}
# msiexec ARGUMENTS...: its exit code (none of the arguments holds a space or a quote).
msiexec() {
  local status
  status=$(wine cmd /v:on /c "start /wait msiexec $* & echo !errorlevel!" 2>>"$E2E_DIR/msiexec.log" |
    tr -d '\r' | tail -n 1) || true
  echo "msiexec $* -> $status" >>"$E2E_DIR/msiexec.log"
  echo "${status:-none}"
}
# windows_path FILE: FILE as Wine's programs see it.
windows_path() { wine winepath -w "$1" 2>/dev/null | tr -d '\r'; }
# The shortcuts named Tarvolink.lnk anywhere in the prefix's Start menus.
shortcuts() { find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name 'Tarvolink.lnk' 2>/dev/null; }

forget_msi
trap msi_cleanup EXIT

# The running copies are ended by the installed program after the files are known (CostFinalize)
# and before anything is removed or replaced (InstallValidate).
msiinfo export "$MSI" InstallExecuteSequence | tr -d '\r' | awk -F'\t' '
  { sequence[$1] = $3 }
  END { exit !(sequence["CostFinalize"] < sequence["EndRunningCopies"] &&
               sequence["EndRunningCopies"] < sequence["InstallValidate"]) }' ||
  fail "the running copies are not ended between CostFinalize and InstallValidate"

# --- a value of AUTOSTART other than 0 or 1 fails, with nothing installed ----------------------
MSI_W=$(windows_path "$MSI")
status=$(msiexec /i "$MSI_W" AUTOSTART=yes /qn)
[ "$status" = 1603 ] || fail "msiexec /i AUTOSTART=yes /qn ended with $status"
if [ -n "$(products)" ] || [ -e "$INSTALL" ] || [ -n "$(shortcuts)" ]; then
  fail "AUTOSTART=yes installed something"
fi
note "AUTOSTART=yes: exit code 1603, nothing installed"

# --- install ------------------------------------------------------------------------------------
status=$(msiexec /i "$MSI_W" /qn)
[ "$status" = 0 ] || fail "msiexec /i /qn ended with $status"
for file in tarvolink.exe globe.ani LICENSE.txt; do
  cmp -s "$STAGED/$file" "$INSTALL/$file" || fail "$INSTALL_W\\$file is not the build's"
done
[ "$(products | wc -l)" -eq 1 ] || fail "installed products: $(products)"
[ "$(entry_value DisplayVersion)" = "$version" ] || fail "DisplayVersion $(entry_value DisplayVersion)"
[ "$(entry_value Publisher)" = "Tarvolink" ] || fail "Publisher $(entry_value Publisher)"
# The entry's icon: Windows Installer takes it from ARPPRODUCTICON (Wine's writes no DisplayIcon).
# (The tables are read whole before they are searched: grep -q ending early would cut msiinfo off.)
properties=$(msiinfo export "$MSI" Property) || fail "msiinfo cannot read $MSI"
icons=$(msiinfo export "$MSI" Icon) || fail "msiinfo cannot read $MSI"
grep -q "^ARPPRODUCTICON	tarvolink.ico" <<<"$properties" || fail "no ARPPRODUCTICON"
grep -q "^tarvolink.ico" <<<"$icons" || fail "no icon in the package"
menu=$(shortcuts | grep -v StartUp) || fail "no Start-menu shortcut"
[ "$(shortcut_fields "$menu" | head -n 1)" = "$INSTALL_W\\tarvolink.exe" ] ||
  fail "the Start-menu shortcut starts $(shortcut_fields "$menu" | head -n 1)"
[[ $(shortcuts) == *StartUp* ]] && fail "a Startup shortcut without AUTOSTART=1"
note "msiexec /i /qn: files in $INSTALL_W, the Start-menu shortcut, one entry ($version)"

# --- started from the Start menu: settings in %APPDATA%, never in Program Files ------------------
mkdir -p "$SETTINGS"
printf 'done\r\n' >"$SETTINGS/showwarning.inf"
(cd / && exec wine start "$(windows_path "$menu")") >>"$E2E_DIR/program.log" 2>&1 ||
  fail "wine start failed"
wait_until 60 wine_program_runs || fail "the shortcut started no program"
window=$(e2e_wait_window "$E2E_CAPTION" 60) || fail "the main window did not show"
wine_click_close "$window"
wait_until 10 '[ -f "$SETTINGS/defaults.inf" ]' || fail "\"close\" wrote nothing into $SETTINGS"
[ -z "$(find "$INSTALL" -name '*.inf')" ] || fail "settings in Program Files: $(ls "$INSTALL")"
note "started from the shortcut in Program Files: \"close\" wrote into %APPDATA%\\Tarvolink"

# --- a higher version, with the start at logon for all users, over the running program ----------
mkdir -p "$E2E_DIR/higher"
cp "$STAGED"/* "$E2E_DIR/higher/"
bash "$root/packaging/windows/make_msi.sh" "$higher" "$E2E_DIR/higher" "$E2E_DIR/higher/higher.msi" \
  >>"$E2E_DIR/msiexec.log" 2>&1 || fail "cannot make the higher version"
wine_program_runs || fail "the program is not running before the upgrade"
touch -d 2001-01-01 "$INSTALL/tarvolink.exe"
HIGHER_W=$(windows_path "$E2E_DIR/higher/higher.msi")
status=$(msiexec /i "$HIGHER_W" AUTOSTART=1 /qn)
[ "$status" = 0 ] || [ "$status" = 3010 ] || fail "the upgrade ended with $status"
wine_program_runs && fail "the upgrade left the program running"
[ "$(stat -c %Y "$INSTALL/tarvolink.exe")" -gt "$(date -d 2001-01-02 +%s)" ] ||
  fail "the upgrade did not write the program"
[ "$(products | wc -l)" -eq 1 ] || fail "after the upgrade: $(products | wc -l) products"
[ "$(entry_value DisplayVersion)" = "$higher" ] || fail "DisplayVersion $(entry_value DisplayVersion)"
startup=$(shortcuts | grep StartUp) || fail "AUTOSTART=1 made no Startup shortcut"
[ "$(shortcut_fields "$startup" | head -n 1)" = "$INSTALL_W\\tarvolink.exe" ] ||
  fail "the Startup shortcut starts $(shortcut_fields "$startup" | head -n 1)"
note "upgrade to $higher with AUTOSTART=1 (exit $status): program ended, one product, $startup"

# --- the lower version over the higher fails and changes nothing ---------------------------------
status=$(msiexec /i "$MSI_W" /qn)
[ "$status" = 1603 ] || fail "the lower version over the higher ended with $status"
[ "$(products | wc -l)" -eq 1 ] || fail "the lower version changed the products: $(products)"
[ "$(entry_value DisplayVersion)" = "$higher" ] || fail "the lower version replaced $higher"
[ -f "$INSTALL/tarvolink.exe" ] || fail "the lower version removed the program"
[ -f "$startup" ] || fail "the lower version removed the Startup shortcut"
note "the lower version over $higher: exit code 1603, nothing changed"

# --- a still higher version without AUTOSTART keeps the start at logon ----------------------------
highest="$major.$minor.$((patch + 2))"
bash "$root/packaging/windows/make_msi.sh" "$highest" "$E2E_DIR/higher" \
  "$E2E_DIR/higher/highest.msi" >>"$E2E_DIR/msiexec.log" 2>&1 || fail "cannot make $highest"
HIGHEST_W=$(windows_path "$E2E_DIR/higher/highest.msi")
status=$(msiexec /i "$HIGHEST_W" /qn)
[ "$status" = 0 ] || [ "$status" = 3010 ] || fail "the upgrade to $highest ended with $status"
[ "$(products | wc -l)" -eq 1 ] || fail "after the upgrade to $highest: $(products)"
[ "$(entry_value DisplayVersion)" = "$highest" ] ||
  fail "DisplayVersion $(entry_value DisplayVersion) after the upgrade to $highest"
[ -f "$startup" ] || fail "the upgrade without AUTOSTART took the Startup shortcut"
note "upgrade to $highest without AUTOSTART (exit $status): the Startup shortcut stays"

# --- removal ------------------------------------------------------------------------------------
status=$(msiexec /x "$HIGHEST_W" /qn)
[ "$status" = 0 ] || fail "msiexec /x /qn ended with $status"
[ ! -e "$INSTALL" ] || fail "left in Program Files: $(ls -A "$INSTALL")"
[ -z "$(shortcuts)" ] || fail "shortcuts left: $(shortcuts)"
[ -z "$(products)" ] || fail "the entry stayed"
wine reg query 'HKLM\Software\Tarvolink' >/dev/null 2>&1 && fail "HKLM\Software\Tarvolink stayed"
[ -f "$SETTINGS/defaults.inf" ] || fail "the removal took the user's settings"
note "msiexec /x /qn: program, both shortcuts, entry and key gone; the user's settings kept"
note "PASS"
