// The tray's log: every call that reaches the status notifier item or its menu from the bus, every
// registration with the desktop's watcher, and every switch between the status notifier item and
// the X11 tray. Off by default; QT_LOGGING_RULES="tarvolink.tray.debug=true" turns it on (on
// standard error).
#pragma once

#include <QLoggingCategory>

namespace tvl::platform::qt {

Q_DECLARE_LOGGING_CATEGORY(lcTray)

}  // namespace tvl::platform::qt
