// The program's main window over in-memory stand-ins for the toolkit, the echo facility, the
// process services, the system information and the notification area, in a fresh working
// directory of its own.
#pragma once

#include <memory>

#include "app/frmmain.h"
#include "platform/emulated/image_store.h"
#include "support/fake_platform.h"
#include "support/fake_shell.h"
#include "support/fake_toolkit.h"
#include "support/working_directory.h"

namespace tvl::test {

class AppTest : public test::InWorkingDirectory {
 protected:
  std::unique_ptr<app::frmmain> Start() {
    return app::Main({toolkit_, echo_, process_, system_, shell_, images_});
  }

  test::FakeToolkit toolkit_;
  test::FakeEcho echo_;
  test::FakeProcess process_;
  test::FakeSystemInfo system_;
  test::FakeShell shell_;
  platform::IconTable icons_;
  platform::ImageStore images_{
      icons_, [this](std::uint32_t hdc) { return toolkit_.DeviceContextImage(hdc); }};
};

}  // namespace tvl::test
