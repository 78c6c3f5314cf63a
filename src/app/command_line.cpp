/*
 * Turns the arguments after the program's name into one Command and carries out the commands that
 * only print text or change the start at login. ParseCommandLine reads the arguments in order,
 * allows at most one action, and stops at the first problem with a kUsageError whose message
 * quotes the argument at fault. RunCommand then maps each action to an exit status and to the text
 * for standard output or standard error. For kStart and kEndRunning, RunCommand returns status 0
 * with nothing to print.
 */
#include "app/command_line.h"

#include <optional>

namespace tvl::app {

namespace {

// before, the argument in quotes, and after: a message that names what it is about. (Built by
// appending: GCC 12 warns wrongly about a literal added before a temporary string.)
std::string Naming(std::string_view before, std::string_view argument,
                   std::string_view after = {}) {
  std::string message;
  // The 2 covers the two quote characters, so the appends below need no further allocation.
  message.reserve(before.size() + argument.size() + after.size() + 2);
  message.append(before).append(1, '\'').append(argument).append(1, '\'').append(after);
  return message;
}

Command UsageError(std::string message) { return {CommandAction::kUsageError, std::move(message)}; }

// The action of an option that takes no value.
std::optional<CommandAction> PlainOption(std::string_view argument) {
  if (argument == "--help" || argument == "-h") return CommandAction::kHelp;
  if (argument == "--version") return CommandAction::kVersion;
  if (argument == "--end-running") return CommandAction::kEndRunning;
  return std::nullopt;
}

Command AutostartCommand(std::string_view value) {
  if (value == "on") return {CommandAction::kAutostartOn, {}};
  if (value == "off") return {CommandAction::kAutostartOff, {}};
  return UsageError(Naming("--autostart takes on or off, not ", value));
}

}  // namespace

// Traced: no arguments give kStart; ["--version"] gives kVersion; ["--help", "--version"] fails at
// the second with "'--version' cannot be given together with '--help'"; ["--autostart", "on"]
// gives kAutostartOn.
Command ParseCommandLine(std::span<const std::string_view> arguments) {
  std::optional<Command> chosen;
  std::string_view chosenBy;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    Command command;
    if (const auto plain = PlainOption(argument)) {
      command.action = *plain;
    } else if (argument == "-session" && i == 0 && arguments.size() == 2) {
      // An X11 session manager restoring a saved session starts the program with the session's
      // name, as the toolkit asked it to: that is an ordinary start.
      return Command{};
    } else if (argument == "--autostart") {
      // A trailing --autostart has no value left to read.
      if (i + 1 == arguments.size()) return UsageError("--autostart needs on or off");
      // The ++i consumes the value, so the loop does not read it again as an argument of its own.
      command = AutostartCommand(arguments[++i]);
    } else if (argument.starts_with("--autostart=")) {
      command = AutostartCommand(argument.substr(std::string_view("--autostart=").size()));
    } else if (argument.starts_with("-") && argument != "-") {
      return UsageError(Naming("unknown option ", argument));
    } else {
      return UsageError(Naming("unexpected argument ", argument));
    }
    // A bad --autostart value is reported before any clash with an earlier option.
    if (command.action == CommandAction::kUsageError) return command;
    if (chosen) {
      return UsageError(Naming("", argument, " cannot be given together with ") +
                        Naming("", chosenBy));
    }
    chosen = command;
    // This is the option as written ("--autostart", not its value), so a clash message names what
    // the user typed.
    chosenBy = argument;
  }
  // Only an empty argument list leaves chosen unset here, and that means an ordinary start.
  return chosen.value_or(Command{});
}

std::string HelpText() {
  return "Usage: tarvolink [OPTION]\n"
         "Keeps an Internet connection in use. Without an option the program starts, with its\n"
         "settings in the current folder (the menu entry starts it in ~/.config/tarvolink).\n"
         "\n"
         "  --autostart on    start Tarvolink at login, as the menu entry starts it\n"
         "  --autostart off   no longer start it at login\n"
         "  --end-running     end every running Tarvolink of this session and wait for it\n"
         "                    (Windows; the installers use it)\n"
         "  --help            show this help and exit\n"
         "  --version         show the version and exit\n";
}

std::string VersionText() { return "tarvolink " TVL_VERSION "\n"; }

CommandOutcome RunCommand(const Command& command, platform::StartAtLogin& login) {
  switch (command.action) {
    case CommandAction::kHelp:
      return {0, HelpText(), {}};
    case CommandAction::kVersion:
      return {0, VersionText(), {}};
    case CommandAction::kAutostartOn: {
      const Result<platform::LoginEntry> entry = login.Enable();
      if (!entry)
        return {1, {}, "tarvolink: cannot set up the start at login: " + entry.Error() + "\n"};
      // existed tells whether an entry already at the path was overwritten or a new one was
      // written.
      return {0,
              "Tarvolink now starts at login: " + entry->path +
                  (entry->existed ? " was replaced.\n" : " was written.\n"),
              {}};
    }
    case CommandAction::kAutostartOff: {
      const Result<platform::LoginEntry> entry = login.Disable();
      if (!entry)
        return {1, {}, "tarvolink: cannot turn off the start at login: " + entry.Error() + "\n"};
      return {0,
              entry->existed
                  ? "Tarvolink no longer starts at login: " + entry->path + " was removed.\n"
                  : "Tarvolink was not set to start at login: there is no " + entry->path + ".\n",
              {}};
    }
    case CommandAction::kUsageError:
      // Usage errors exit with kUsageExitStatus (2), unlike the login failures above, which exit
      // with 1.
      return {kUsageExitStatus,
              {},
              "tarvolink: " + command.message + "\nTry 'tarvolink --help' for more information.\n"};
    case CommandAction::kStart:
    case CommandAction::kEndRunning:  // main.cpp: the platform's, with nothing to show
      break;
  }
  // Only kStart and kEndRunning get here: status 0 and no text.
  return {0, {}, {}};
}

}  // namespace tvl::app
