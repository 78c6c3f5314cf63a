// Requests from the session to end the program on Linux: SIGTERM, SIGINT and SIGHUP, turned into
// a descriptor that the window thread watches (RunWindowThread, platform/window_thread.h).
#pragma once

namespace tvl::platform {

// A descriptor that becomes readable once the session asks the program to end; -1 when none can
// be had. The window thread watches it and unloads the program's windows.
[[nodiscard]] int WatchTerminationRequests();

// Takes one request off the descriptor.
void AcknowledgeTerminationRequest(int fd);

}  // namespace tvl::platform
