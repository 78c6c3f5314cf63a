/*
 * Checks the command-line parser and the runner of its commands with tables of cases.
 * ParseCommandLineTest gives each argument list to ParseCommandLine and compares the action it
 * chose; for a usage error it only needs the expected text to appear somewhere in the message.
 * RunCommandTest gives RunCommand a command and a start-at-login object that records its calls. It
 * then compares the exit status, the exact standard output, a fragment of standard error and how
 * many enables and disables were asked for. A last test checks that the help text names each
 * option.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tvl::app {
namespace {

// One row of the parser table. Only a usage error carries expected text; every other action must
// come with an empty message.
struct ParseCase {
  std::vector<std::string_view> arguments;
  CommandAction action;
  std::string message;  // for a usage error: the text it must hold
};

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, ReadsTheArguments) {
  const ParseCase& c = GetParam();
  const Command command = ParseCommandLine(c.arguments);
  EXPECT_EQ(command.action, c.action);
  // Only a fragment is compared for errors, so the wording around it may change. Any other action
  // must carry no message at all, so a parser that leaves error text behind on success fails here.
  if (c.action == CommandAction::kUsageError) {
    EXPECT_NE(command.message.find(c.message), std::string::npos) << command.message;
  } else {
    EXPECT_EQ(command.message, "");
  }
}

// The rows pin down these rules. Options match whole and by case, so '--Help' and '--version=2'
// are unknown. A bare '-' or an empty argument is an unexpected argument. Two actions conflict,
// even the same one twice. An unknown option is reported even after a valid one. '-session' with a
// value starts the program only as the only two arguments; alone or beside others it is an unknown
// option.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{{}, CommandAction::kStart, ""},
        // A session manager restoring the desktop's saved session.
        ParseCase{{"-session", "10d4f2a7c-1"}, CommandAction::kStart, ""},
        ParseCase{{"-session"}, CommandAction::kUsageError, "unknown option '-session'"},
        ParseCase{
            {"-session", "a", "--help"}, CommandAction::kUsageError, "unknown option '-session'"},
        ParseCase{
            {"--version", "-session"}, CommandAction::kUsageError, "unknown option '-session'"},
        ParseCase{{"--help"}, CommandAction::kHelp, ""},
        ParseCase{{"-h"}, CommandAction::kHelp, ""},
        ParseCase{{"--version"}, CommandAction::kVersion, ""},
        ParseCase{{"--end-running"}, CommandAction::kEndRunning, ""},
        ParseCase{{"--autostart", "on"}, CommandAction::kAutostartOn, ""},
        ParseCase{{"--autostart", "off"}, CommandAction::kAutostartOff, ""},
        ParseCase{{"--autostart=on"}, CommandAction::kAutostartOn, ""},
        ParseCase{{"--autostart=off"}, CommandAction::kAutostartOff, ""},
        ParseCase{{"--frobnicate"}, CommandAction::kUsageError, "unknown option '--frobnicate'"},
        ParseCase{{"-x"}, CommandAction::kUsageError, "unknown option '-x'"},
        ParseCase{{"--Help"}, CommandAction::kUsageError, "unknown option '--Help'"},
        ParseCase{{"--version=2"}, CommandAction::kUsageError, "unknown option '--version=2'"},
        ParseCase{
            {"settings.inf"}, CommandAction::kUsageError, "unexpected argument 'settings.inf'"},
        ParseCase{{"-"}, CommandAction::kUsageError, "unexpected argument '-'"},
        ParseCase{{""}, CommandAction::kUsageError, "unexpected argument ''"},
        ParseCase{{"--autostart"}, CommandAction::kUsageError, "--autostart needs on or off"},
        ParseCase{{"--autostart", "yes"}, CommandAction::kUsageError, "not 'yes'"},
        ParseCase{{"--autostart", "ON"}, CommandAction::kUsageError, "not 'ON'"},
        ParseCase{{"--autostart="}, CommandAction::kUsageError, "not ''"},
        ParseCase{{"--autostart", "on", "--help"},
                  CommandAction::kUsageError,
                  "'--help' cannot be given together with '--autostart'"},
        ParseCase{{"--version", "--version"},
                  CommandAction::kUsageError,
                  "'--version' cannot be given together with '--version'"},
        ParseCase{{"--help", "--bogus"}, CommandAction::kUsageError, "unknown option '--bogus'"},
        ParseCase{
            {"--version", "extra"}, CommandAction::kUsageError, "unexpected argument 'extra'"}));

// A stand-in for the session's autostart folder.
class FakeStartAtLogin : public platform::StartAtLogin {
 public:
  // Each call is counted before the failure check, so a failed enable or disable still shows in
  // the counts the runner is checked against.
  Result<platform::LoginEntry> Enable() override {
    ++enabled;
    if (!failure.empty()) return Failure{failure};
    return platform::LoginEntry{"/home/u/.config/autostart/tarvolink.desktop", existed};
  }
  Result<platform::LoginEntry> Disable() override {
    ++disabled;
    if (!failure.empty()) return Failure{failure};
    return platform::LoginEntry{"/home/u/.config/autostart/tarvolink.desktop", existed};
  }
  int enabled = 0;
  int disabled = 0;
  // Decides the success wording checked below: "written" or "replaced" for an enable, "removed" or
  // "there is no" for a disable.
  bool existed = false;
  // When not empty, both calls fail with exactly this text, and the runner must repeat it in its
  // error message.
  std::string failure;
};

struct RunCase {
  CommandAction action;
  bool existed;
  std::string failure;
  int status;
  std::string out;  // the standard output
  std::string err;  // a text the standard error holds ("" when it must be empty)
  int enabled;
  int disabled;
};

class RunCommandTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunCommandTest, SaysWhatItDidAndEndsWithItsStatus) {
  const RunCase& c = GetParam();
  FakeStartAtLogin login;
  login.existed = c.existed;
  login.failure = c.failure;
  // The message is the same for every row and only the usage-error row reads it. That row expects
  // it prefixed with the program name and followed by a pointer to --help.
  const CommandOutcome outcome = RunCommand({c.action, "unknown option '--x'"}, login);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.out, c.out);
  // An empty expected error means standard error must be empty, not that it goes unchecked.
  if (c.err.empty()) {
    EXPECT_EQ(outcome.err, "");
  } else {
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
  }
  EXPECT_EQ(login.enabled, c.enabled);
  EXPECT_EQ(login.disabled, c.disabled);
}

// Matches the path the recording object returns, so success messages are compared in full.
const std::string kEntry = "/home/u/.config/autostart/tarvolink.desktop";

// Compared byte for byte with standard output, so any change of wording or column alignment in the
// help text must be made here too.
const std::string kHelp =
    "Usage: tarvolink [OPTION]\n"
    "Keeps an Internet connection in use. Without an option the program starts, with its\n"
    "settings in the current folder (the menu entry starts it in ~/.config/tarvolink).\n"
    "\n"
    "  --autostart on    start Tarvolink at login, as the menu entry starts it\n"
    "  --autostart off   no longer start it at login\n"
    "  --end-running     end every running Tarvolink of this session and wait for it\n"
    "                    (Windows; the installers use it)\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n";

// Help, version and the usage error never touch the login object. A failed enable or disable gives
// status 1 with nothing on standard output. A usage error gives kUsageExitStatus.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunCommandTest,
    ::testing::Values(
        RunCase{CommandAction::kHelp, false, "", 0, kHelp, "", 0, 0},
        RunCase{CommandAction::kVersion, false, "", 0, "tarvolink " TVL_VERSION "\n", "", 0, 0},
        RunCase{CommandAction::kAutostartOn, false, "", 0,
                "Tarvolink now starts at login: " + kEntry + " was written.\n", "", 1, 0},
        RunCase{CommandAction::kAutostartOn, true, "", 0,
                "Tarvolink now starts at login: " + kEntry + " was replaced.\n", "", 1, 0},
        RunCase{CommandAction::kAutostartOn, false, "Permission denied", 1, "",
                "cannot set up the start at login: Permission denied", 1, 0},
        RunCase{CommandAction::kAutostartOff, true, "", 0,
                "Tarvolink no longer starts at login: " + kEntry + " was removed.\n", "", 0, 1},
        RunCase{CommandAction::kAutostartOff, false, "", 0,
                "Tarvolink was not set to start at login: there is no " + kEntry + ".\n", "", 0, 1},
        RunCase{CommandAction::kAutostartOff, true, "Read-only file system", 1, "",
                "cannot turn off the start at login: Read-only file system", 0, 1},
        RunCase{CommandAction::kUsageError, false, "", kUsageExitStatus, "",
                "tarvolink: unknown option '--x'\nTry 'tarvolink --help'", 0, 0}));

// Separate from the exact comparison above: if an option drops out of the help, this test names
// the missing option.
TEST(CommandLineTest, TheHelpNamesEveryOption) {
  for (const char* option :
       {"--autostart on", "--autostart off", "--end-running", "--help", "--version"}) {
    EXPECT_NE(HelpText().find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace tvl::app
