// The copies of the program that run in this user's session, as an installer sees them.
#pragma once

#include "common/result.h"

namespace tvl::platform {

// Asks every other running copy of the program in this session to end as a whole, as its menu's
// "Exit" does (every window unloads, a first-run notice and a message box included), and waits up
// to ten seconds for each process to end. Fails, naming the reason, when a copy did not end.
Status EndRunningCopies();

}  // namespace tvl::platform
