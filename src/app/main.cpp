// Tarvolink: keeps an Internet connection in use. The program reads no command line.
#include "app/frmmain.h"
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

int main(int /*argc*/, char** argv) {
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
