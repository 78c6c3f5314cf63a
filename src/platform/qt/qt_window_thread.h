// What the window thread checks before it makes the toolkit (RunWindowThread, platform/gui.h).
#pragma once

#include <optional>
#include <string>

namespace tvl::qt {

// Why the toolkit could not show a window here: no X display answers and no Wayland compositor is
// at hand, for the platform the toolkit would use; the message names the displays tried. Nothing
// when a desktop is reachable, or the toolkit is to use a platform of its own (offscreen...).
std::optional<std::string> UnreachableDesktop();

}  // namespace tvl::qt
