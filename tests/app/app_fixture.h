// The program's main window over in-memory stand-ins for the toolkit, the echo facility, the
// process services, the system information and the notification area, in a fresh working
// directory of its own.
#pragma once

#include <memory>

#include "app/frmmain.h"
#include "platform/emulated/image_store.h"
#include "settings/working_directory.h"
#include "support/fake_platform.h"
#include "support/fake_toolkit.h"
#include "tray/fake_shell.h"

namespace tvl::app_tests {

class AppTest : public settings_tests::InWorkingDirectory {
 protected:
  std::unique_ptr<app::frmmain> Start() {
    return app::Main({toolkit_, echo_, process_, system_, shell_, images_});
  }

  fake::FakeToolkit toolkit_;
  fake::FakeEcho echo_;
  fake::FakeProcess process_;
  fake::FakeSystemInfo system_;
  testing::FakeShell shell_;
  platform::IconTable icons_;
  platform::ImageStore images_{
      icons_, [this](std::uint32_t hdc) { return toolkit_.DeviceContextImage(hdc); }};
};

}  // namespace tvl::app_tests
