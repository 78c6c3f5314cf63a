// Tarvolink: keeps an Internet connection in use. Without options it starts as its menu entry
// starts it; its options (app/command_line.h) end once they have said what they did.
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/frmmain.h"
#include "platform/command_output.h"
#include "platform/running_copies.h"
#include "platform/system_shell.h"
#include "platform/window_thread.h"

namespace {

// The program's platform services and its main window, kept together for the window thread.
struct Program {
  std::unique_ptr<tvl::platform::Shell> shell;
  std::unique_ptr<tvl::platform::Images> images;
  std::unique_ptr<tvl::app::frmmain> window;
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const tvl::app::Command command = tvl::app::ParseCommandLine(arguments);
  if (command.action == tvl::app::CommandAction::kEndRunning) {
    // Run by installers, without a console: the exit status tells, nothing is shown.
    return tvl::platform::EndRunningCopies().Ok() ? 0 : 1;
  }
  if (command.action != tvl::app::CommandAction::kStart) {
    const auto login = tvl::platform::MakeSystemStartAtLogin();
    const tvl::app::CommandOutcome outcome = tvl::app::RunCommand(command, *login);
    return tvl::platform::ShowCommandOutput(outcome.out, outcome.err) ? outcome.status : 1;
  }

  auto process = tvl::platform::MakeProcessServices("tarvolink");
  auto echo = tvl::platform::MakeSystemEchoFacility();
  auto system = tvl::platform::MakeSystemInfo();
  return tvl::platform::RunWindowThread(
      argv[0], [&](tvl::toolkit::Toolkit& toolkit) -> std::shared_ptr<void> {
        auto program = std::make_shared<Program>();
        program->shell = tvl::platform::MakeSystemShell();
        program->images = tvl::platform::MakeSystemImages();
        program->window =
            tvl::app::Main({toolkit, *echo, *process, *system, *program->shell, *program->images});
        return program;
      });
}
