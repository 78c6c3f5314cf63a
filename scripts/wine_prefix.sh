#!/usr/bin/env bash
# The Wine session's environment and prefix, shared by scripts/wine-run.sh (the test programs) and
# tests/e2e/windows/wine_lib.sh (the program end to end). Sourced, not run.

# wine_environment PREFIX: a 64-bit Wine session in PREFIX, quiet, with no Mono, no Gecko and no
# menu entries in the user's desktop.
wine_environment() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export LC_ALL=C.UTF-8 LANG=en_US.UTF-8
}

# wine_prepare_prefix: makes the prefix on first use, gives its user real folders, and puts Wine's
# own fonts (MS Sans Serif, Tahoma) where the Windows programs look for them. Call it holding the
# prefix's lock; what Wine starts here does not inherit the lock (descriptors 8 and 9).
wine_prepare_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot --init >/dev/null 2>&1 8>&- 9>&-
    wineserver -w 8>&- 9>&-
  fi
  # Wine makes the user's Desktop, Documents and the like links into the home of whoever made the
  # prefix, which may be a run's own folder that is gone by now (and the shell then finds no
  # desktop, so it opens no shortcut): folders of the prefix's own instead.
  local folder
  for folder in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$folder" ]; then rm -f "$folder" && mkdir -p "$folder"; fi
  done
  if [ -d /usr/share/wine/fonts ] && [ -d "$WINEPREFIX/drive_c/windows/Fonts" ]; then
    cp -n /usr/share/wine/fonts/*.fon /usr/share/wine/fonts/*.ttf \
      "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  fi
}
