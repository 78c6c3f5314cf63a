// The program's command line: without options it starts; the options set up the start at login
// or say what the program is, and end without showing anything.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/start_at_login.h"

namespace tvl::app {

enum class CommandAction {
  kStart,         // no option: the program starts
  kHelp,          // --help
  kVersion,       // --version
  kAutostartOn,   // --autostart on
  kAutostartOff,  // --autostart off
  kEndRunning,    // --end-running: the installers' request that every running copy end
  kUsageError,    // anything else; message says what was wrong
};

struct Command {
  CommandAction action = CommandAction::kStart;
  std::string message;  // for kUsageError: what was wrong, naming the argument
};

// The exit status of a command line the program does not understand.
inline constexpr int kUsageExitStatus = 2;

// Reads the arguments that follow the program's name.
Command ParseCommandLine(std::span<const std::string_view> arguments);

// What a run of a command that does not start the program printed, and its exit status.
struct CommandOutcome {
  int status = 0;
  std::string out;  // for the standard output
  std::string err;  // for the standard error
};

// Carries out any command but kStart and kEndRunning.
CommandOutcome RunCommand(const Command& command, platform::StartAtLogin& login);

// The help text and the version line, as --help and --version print them.
std::string HelpText();
std::string VersionText();

}  // namespace tvl::app
