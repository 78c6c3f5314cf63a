// What the window thread checks before it makes the toolkit (RunWindowThread,
// platform/window_thread.h).
#pragma once

#include <string>

#include "common/result.h"

namespace tvl::platform::qt {

// Whether the toolkit can show a window here, and on which of its platforms: "xcb" when the user
// named none and an X display answers (XWayland in a Wayland session too), else the empty text
// (the platform the user named, one of the toolkit's own such as offscreen, or a Wayland
// compositor with no X server). It fails when no X display answers and no Wayland compositor is at
// hand, for the platform the toolkit would use; the reason names the displays tried.
Result<std::string> DesktopPlatform();

}  // namespace tvl::platform::qt
