// Starting the program at logon on Windows: the installer's choice, a shortcut in the user's
// Startup folder that starts the program in its settings folder. The command line does not make
// that shortcut itself; it says where the choice is made.
#include <memory>

#include "platform/start_at_login.h"

namespace tvl::platform {

namespace {

constexpr char kByInstaller[] =
    "on Windows the installer's \"Start at logon\" page sets this (run the installer again to "
    "change it)";

class WindowsStartAtLogin final : public StartAtLogin {
 public:
  Result<LoginEntry> Enable() override { return Failure{kByInstaller}; }
  Result<LoginEntry> Disable() override { return Failure{kByInstaller}; }
};

}  // namespace

std::unique_ptr<StartAtLogin> MakeSystemStartAtLogin() {
  return std::make_unique<WindowsStartAtLogin>();
}

}  // namespace tvl::platform
