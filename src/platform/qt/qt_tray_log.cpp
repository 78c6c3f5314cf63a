#include "platform/qt/qt_tray_log.h"

namespace tvl::platform::qt {

// Warnings and above by default; debug messages only when the rules ask for them.
Q_LOGGING_CATEGORY(lcTray, "tarvolink.tray", QtWarningMsg)

}  // namespace tvl::platform::qt
