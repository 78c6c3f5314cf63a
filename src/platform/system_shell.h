// The notification area and the icon functions of the desktop the program runs on, made by the
// window toolkit. Call them on the window thread once the toolkit runs; keep what they return for
// as long as the program's windows live.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/image.h"
#include "platform/shell.h"
#include "platform/toolkit.h"

namespace tvl::platform {

std::unique_ptr<Shell> MakeSystemShell();
std::unique_ptr<Images> MakeSystemImages();

}  // namespace tvl::platform
