// Process services: the single-instance rule and starting another program.
#pragma once

#include <string>
#include <string_view>

namespace tvl::platform {

// Takes the per-user instance lock of the program named appName and holds it until the process
// ends (the system releases it then, however the process ends). False when another process of
// the same user holds it. The lock lives in a directory that only the user can write to.
bool AcquireInstanceLock(std::string_view appName);

// Window styles of a started program.
constexpr int vbMaximizedFocus = 3;

// Starts a command line as a new process with the given window style, without a shell, and
// waits for nothing. Returns an empty text on success, else the system's reason.
std::string StartCommandLine(std::string_view commandLine, int windowStyle);

}  // namespace tvl::platform
