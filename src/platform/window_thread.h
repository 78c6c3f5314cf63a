// The window thread: makes the window toolkit, lets the program create its windows, then runs the
// message loop until the process ends.
#pragma once

#include <functional>
#include <memory>

#include "platform/toolkit.h"

namespace tvl::platform {

// Runs start on the window thread with the toolkit, then the message loop. Whatever start returns
// is kept alive until the loop ends. Returns the process's exit code.
//
// When the session ends, the loop unloads the program's windows as closing them would, so the
// program's unload handlers run. What tells it differs by system and stays inside the toolkit: on
// Linux the signals SIGTERM, SIGINT and SIGHUP (linux/termination_linux.h); on Windows the
// messages WM_QUERYENDSESSION and WM_ENDSESSION that the session sends to the program's windows.
int RunWindowThread(const char* programPath,
                    const std::function<std::shared_ptr<void>(toolkit::Toolkit&)>& start);

}  // namespace tvl::platform
