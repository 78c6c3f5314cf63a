// What a run of the program that only answers its command line (--help, --version, --autostart,
// a wrong option) has to say, shown where the user who ran it sees it.
#pragma once

#include <string_view>

namespace tvl::platform {

// Writes out to the standard output and err to the standard error where the program has them (a
// terminal, a pipe, a file; on Windows also the console of the program it was started from);
// a Windows program started without any (from a shortcut or Explorer) shows both in a message
// box instead, one with an error's icon when err is not empty. False when the text could not be
// written.
bool ShowCommandOutput(std::string_view out, std::string_view err);

}  // namespace tvl::platform
