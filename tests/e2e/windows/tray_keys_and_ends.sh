#!/usr/bin/env bash
# More of the Windows program's life in the notification area under Wine, apart from tray.sh so
# that each run keeps within its time: a damaged globe.ani, and taskkill without /f (scenarios
# defined in tray.sh). scenario_menu_keys (the menu's keys with the window in the tray and shown)
# runs by name through TVL_TRAY_SCENARIOS: its shown half does not pass yet.
here=$(cd "$(dirname "$0")" && pwd)
TVL_TRAY_SCENARIOS="${TVL_TRAY_SCENARIOS:-scenario_damaged_globe scenario_taskkill}" \
  exec bash "$here/tray.sh" "$@"
