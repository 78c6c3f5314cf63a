#!/usr/bin/env bash
# The command line and the start at login: --help, --version and an unknown option need no
# display and start nothing; `--autostart on` writes a valid autostart entry, and the entry's Exec,
# started as a desktop session starts it at login (from the home folder, on the session bus with a
# panel already up), runs the program in ~/.config/tarvolink, where its settings hide it at start
# and keep "Enable fast connection ." on: it ends up as a working tray icon and sends its echo
# requests (answered inside this namespace). `--autostart off` removes the entry. The menu entry
# copied into the autostart folder, as the desktops' own autostart settings do, is the same start.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_begin_session "$@"

LAUNCHER=$(dirname "$PROGRAM")/tarvolink-launch
[ -x "$LAUNCHER" ] || fail "no tarvolink-launch beside the program"
ENTRY="$XDG_CONFIG_HOME/autostart/tarvolink.desktop"
SETTINGS="$XDG_CONFIG_HOME/tarvolink"

# The program started through its launcher (its command line is "tarvolink" alone): the process
# whose executable is the program.
launched_pid() {
  local pid
  for pid in $(pgrep -x tarvolink); do
    [ "$(readlink "/proc/$pid/exe")" = "$PROGRAM" ] && echo "$pid" && return 0
  done
  return 1
}

# run_cli NAME ARGS...: the program with ARGS, without any display or bus, from an empty folder;
# sets OUT, ERR and STATUS.
run_cli() {
  local name=$1
  shift
  local dir="$E2E_DIR/cli-$name"
  mkdir -p "$dir"
  STATUS=0
  (cd "$dir" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
    timeout 10 "$PROGRAM" "$@") >"$dir/out" 2>"$dir/err" || STATUS=$?
  OUT=$(cat "$dir/out")
  ERR=$(cat "$dir/err")
  # Nothing of the program's own may be left in the folder it ran in.
  local made
  made=$(find "$dir" -mindepth 1 ! -name out ! -name err)
  [ -z "$made" ] || fail "$name: files were made: $made"
}

note "command line"
run_cli help --help
{ [ "$STATUS" -eq 0 ] && grep -q '^Usage: tarvolink' <<<"$OUT" && [ -z "$ERR" ]; } ||
  fail "--help: status $STATUS, out '$OUT', err '$ERR'"
run_cli version --version
{ [ "$STATUS" -eq 0 ] && grep -qx 'tarvolink [0-9]*\.[0-9]*\.[0-9]*' <<<"$OUT"; } ||
  fail "--version: status $STATUS, out '$OUT'"
run_cli unknown --no-such-option
{ [ "$STATUS" -eq 2 ] && grep -q "unknown option '--no-such-option'" <<<"$ERR" && [ -z "$OUT" ]; } ||
  fail "an unknown option: status $STATUS, err '$ERR'"
{ [ -z "$(e2e_program_pid)" ] && ! launched_pid >/dev/null; } || fail "an unknown option started the program"

note "--autostart off with nothing set up"
run_cli off0 --autostart off
{ [ "$STATUS" -eq 0 ] && grep -q "not set to start at login" <<<"$OUT"; } || fail "off: $STATUS '$OUT' '$ERR'"

note "--autostart on"
run_cli on --autostart on
{ [ "$STATUS" -eq 0 ] && grep -qF "now starts at login: $ENTRY was written." <<<"$OUT"; } ||
  fail "--autostart on: status $STATUS, out '$OUT', err '$ERR'"
[ -f "$ENTRY" ] || fail "no $ENTRY"
desktop-file-validate "$ENTRY" || fail "the entry is not valid"
grep -qx "Exec=$LAUNCHER" "$ENTRY" || fail "the entry does not start the launcher: $(grep Exec "$ENTRY")"

# The session starts the entry's Exec from the home folder. Settings first: hidden at start, the
# fast connection on.
mkdir -p "$SETTINGS"
e2e_settings 1 1 "$SETTINGS"
e2e_capture_echoes
e2e_start_panel

echo_count() { tcpdump -r "$E2E_DIR/echoes.pcap" -n 2>/dev/null | grep -c 'ICMP echo request' || true; }

# login_start NAME ENTRY: starts what the entry's Exec names, as the session does at login, and
# checks the program runs in the settings folder, hidden, as one working item in the panel.
login_start() {
  local s=$1 exec_line
  exec_line=$(sed -n 's/^Exec=//p' "$2")
  [ -x "$exec_line" ] || fail "$s: the Exec line is no program: $exec_line"
  (cd "$HOME" && exec "$exec_line") >>"$E2E_DIR/program.log" 2>&1 &
  PROGRAM_PID=$!
  E2E_PIDS+=("$PROGRAM_PID")
  wait_until 10 launched_pid >/dev/null || fail "$s: the program did not start"
  PID=$(launched_pid)
  [ "$(readlink "/proc/$PID/cwd")" = "$SETTINGS" ] ||
    fail "$s: the program runs in $(readlink "/proc/$PID/cwd"), not $SETTINGS"
  wait_until 10 '[ "$(e2e_sni_items | grep -c .)" -eq 1 ]' || fail "$s: no item in the panel"
  hidden || fail "$s: the window shows although hidden at start"
  local item bus
  item=$(e2e_sni_items | head -n 1)
  bus=${item%%/*}
  gdbus call --session -d "$bus" -o "/${item#*/}" -m org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
  wait_until 5 main_window_shown || fail "$s: Activate did not bring the window back"
  # The fast connection is on, as its settings say.
  wait_until 10 '[ "$(echo_count)" -ge 3 ]' || fail "$s: no echo requests ($(echo_count))"
  note "$s: started at login, in the panel, restored; $(echo_count) echo requests so far"
  stop_program
}

login_start autostart "$ENTRY"

note "the menu entry copied by a desktop's own autostart settings"
run_cli off --autostart off
{ [ "$STATUS" -eq 0 ] && grep -qF "no longer starts at login: $ENTRY was removed." <<<"$OUT"; } ||
  fail "--autostart off: status $STATUS, out '$OUT', err '$ERR'"
[ ! -e "$ENTRY" ] || fail "--autostart off left $ENTRY"
# The built menu entry, with the launcher where this build has it instead of where the package
# puts it.
menu=$(dirname "$PROGRAM")/../packaging/tarvolink.desktop
[ -f "$menu" ] || fail "no built menu entry at $menu"
sed -e "s|^Exec=.*|Exec=$LAUNCHER|" -e "s|^TryExec=.*|TryExec=$LAUNCHER|" "$menu" >"$ENTRY"
desktop-file-validate "$ENTRY" || fail "the copied menu entry is not valid"
login_start menu-entry "$ENTRY"
run_cli off2 --autostart off
grep -q "was removed" <<<"$OUT" || fail "--autostart off did not remove the copied entry: '$OUT'"

note "--autostart on over an entry that is the user's own link"
mkdir -p "$HOME/dotfiles"
printf '[Desktop Entry]\nName=mine\n' >"$HOME/dotfiles/mine.desktop"
ln -s "$HOME/dotfiles/mine.desktop" "$ENTRY"
run_cli link-on --autostart on
[ "$STATUS" -eq 0 ] || fail "--autostart on over a link: status $STATUS, out '$OUT', err '$ERR'"
{ [ -f "$ENTRY" ] && [ ! -L "$ENTRY" ]; } || fail "the link at the entry is still there"
grep -qx "Exec=$LAUNCHER" "$ENTRY" || fail "the entry in the link's place does not start the launcher"
[ "$(cat "$HOME/dotfiles/mine.desktop")" = "$(printf '[Desktop Entry]\nName=mine')" ] ||
  fail "--autostart on wrote through the link: $(cat "$HOME/dotfiles/mine.desktop")"
run_cli link-off --autostart off
grep -q "was removed" <<<"$OUT" || fail "--autostart off after a link: '$OUT'"
[ -z "$(ls -A "$(dirname "$ENTRY")")" ] || fail "--autostart off left: $(ls -A "$(dirname "$ENTRY")")"
[ "$(cat "$HOME/dotfiles/mine.desktop")" = "$(printf '[Desktop Entry]\nName=mine')" ] ||
  fail "the linked file changed"

e2e_stop_panel
e2e_stop_bus_services
note "PASS"
