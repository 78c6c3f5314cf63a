#!/usr/bin/env bash
# Installs, with apt-get, whatever of the build and test tools is missing (Debian 12, as root).
set -euo pipefail

packages=(
  # build
  g++ make cmake pkg-config qt6-base-dev libxcb1-dev
  # checks the test command runs first
  shellcheck clang-format
  # tests, sanitizers, fuzzing, benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # end-to-end runs: a virtual display, a window manager, a tray host, a capture of the pings
  xvfb openbox trayer xdotool x11-utils imagemagick tcpdump dbus iproute2 iputils-ping
  hyperfine util-linux python3
  # a desktop panel whose tray shows status notifier items, and gdbus to drive them
  xfce4-panel libglib2.0-bin
  # a second such panel (LXQt's, with its status notifier alone), and a watch on the session bus
  lxqt-panel dbus-bin
  # the Debian package: dependencies from the libraries, its checks
  dpkg-dev file lintian desktop-file-utils appstream
  # the Windows build: mingw-w64 cross compilers, and Wine to run its tests
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64
  # Wine's own fonts: the Windows program's MS Sans Serif
  fonts-wine
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
