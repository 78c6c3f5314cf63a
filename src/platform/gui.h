// The window thread: makes the window toolkit, lets the program create its windows, then runs the
// message loop until the process ends.
#pragma once

#include <functional>
#include <memory>

#include "platform/toolkit.h"

namespace tvl::platform {

// Runs start on the window thread with the toolkit, then the message loop. Whatever start returns
// is kept alive until the loop ends. Returns the process's exit code.
int RunWindowThread(const char* programPath,
                    const std::function<std::shared_ptr<void>(toolkit::Toolkit&)>& start);

}  // namespace tvl::platform
