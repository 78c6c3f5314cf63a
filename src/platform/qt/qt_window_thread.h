// What the window thread checks before it makes the toolkit (RunWindowThread,
// platform/window_thread.h).
#pragma once

#include "common/result.h"

namespace tvl::platform::qt {

// Whether the toolkit can show a window here: a success when a desktop is reachable, or the
// toolkit is to use a platform of its own (offscreen...). It fails when no X display answers and no
// Wayland compositor is at hand, for the platform the toolkit would use; the reason names the
// displays tried.
Status DesktopReachable();

}  // namespace tvl::platform::qt
