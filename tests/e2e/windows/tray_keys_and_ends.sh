#!/usr/bin/env bash
# More of the Windows program's life in the notification area under Wine, apart from tray.sh so
# that each run keeps within its time: the menu's keys with the window in the tray and shown, a
# damaged globe.ani, and taskkill without /f (scenarios defined in tray.sh).
here=$(cd "$(dirname "$0")" && pwd)
TVL_TRAY_SCENARIOS="${TVL_TRAY_SCENARIOS:-scenario_menu_keys scenario_damaged_globe scenario_taskkill}" \
  exec bash "$here/tray.sh" "$@"
