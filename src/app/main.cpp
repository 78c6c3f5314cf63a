// Tarvolink: keeps an Internet connection in use. The program reads no command line.
#include "app/frmmain.h"
#include "platform/gui.h"

int main(int /*argc*/, char** argv) {
  auto process = tvl::platform::MakeProcessServices("tarvolink");
  auto echo = tvl::platform::MakeSystemEchoFacility();
  auto system = tvl::platform::MakeSystemInfo();
  return tvl::platform::RunWindowThread(
      argv[0], [&](tvl::toolkit::Toolkit& toolkit) -> std::shared_ptr<void> {
        return tvl::app::Main({toolkit, *echo, *process, *system});
      });
}
