#!/usr/bin/env bash
# Installs, with apt-get, whatever is missing (Debian 12). `scripts/deps.sh run` installs what
# building and running the program need (scripts/run.sh); `scripts/deps.sh unit` adds what the
# unit tests and the lint need (the contributors' fast loop, CONTRIBUTING.md); without an argument
# it also installs every tool the test command uses (scripts/test.sh). Installing needs root; for
# a normal user with everything present it does nothing.
set -euo pipefail

# Building the program, and running it: on an X display, on a virtual one when there is none
# (xvfb-run), and as a Wayland client where there is no X server at all.
run_packages=(
  g++ make cmake pkg-config qt6-base-dev libdbus-1-dev libxcb1-dev python3
  xvfb xauth qt6-wayland
)
# The unit tests (a private session bus for the tray's, setpriv for the file-safety cases run as
# an unprivileged user, systemd-tmpfiles, the temporary-folder cleaner the instance lock's test
# runs) and the lint.
unit_packages=(
  shellcheck clang-format
  googletest libgtest-dev libgmock-dev dbus util-linux systemd
)
test_packages=(
  # sanitizers, fuzzing, benchmarks
  libbenchmark-dev clang libclang-rt-14-dev
  # end-to-end runs: a virtual display, a window manager, a tray host, a capture of the pings
  openbox trayer xdotool x11-utils imagemagick tcpdump iproute2 iputils-ping
  hyperfine
  # a desktop panel whose tray shows status notifier items, and gdbus to drive them
  xfce4-panel libglib2.0-bin
  # a Wayland session: sway headless (swaybar is a status notifier host), XWayland, screenshots,
  # and what the test tool that clicks through the compositor's virtual pointer is built with
  sway xwayland grim libwayland-dev libwayland-bin
  # a second such panel (LXQt's, with its status notifier alone), and a watch on the session bus
  lxqt-panel dbus-bin
  # a screen reader's view: the accessibility bus and its Python client
  at-spi2-core python3-pyatspi
  # the Debian package: dependencies from the libraries, its checks
  dpkg-dev file lintian desktop-file-utils appstream
  # the Windows build: mingw-w64 cross compilers, and Wine to run its tests
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64
  # the Windows installer, made with NSIS (makensis); the MSI for fleets (wixl); Authenticode
  # signatures of a release (osslsigncode)
  nsis wixl msitools osslsigncode
  # Wine's own fonts: the Windows program's MS Sans Serif
  fonts-wine
)

# The whole-desktop runs (tests/e2e/gnome.sh, kde.sh): about 360 packages, 7 minutes here; alone
# with `scripts/deps.sh desktops`.
desktop_packages=(
  # GNOME Shell with and without its AppIndicator extension, and wmctrl for the window manager's
  # requests there
  gnome-shell gnome-shell-extension-appindicator wmctrl
  # KDE Plasma on Wayland: KWin (nested, with XWayland), plasmashell with its system tray, kded5
  # (the status notifier watcher) and the activity manager; xmessage (x11-utils) is the other
  # window there
  kwin-wayland plasma-workspace plasma-desktop kactivitymanagerd kded5 qtwayland5
)

case "${1:-}" in
  run) packages=("${run_packages[@]}") ;;
  unit) packages=("${run_packages[@]}" "${unit_packages[@]}") ;;
  "") packages=("${run_packages[@]}" "${unit_packages[@]}" "${test_packages[@]}" "${desktop_packages[@]}") ;;
  desktops) packages=("${desktop_packages[@]}") ;;
  *)
    echo "usage: $0 [run|unit|desktops]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing and installing them needs root:" >&2
    echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
