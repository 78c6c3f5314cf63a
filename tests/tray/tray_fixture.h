// A main window made by the in-memory toolkit, a shell that keeps the shell's rules, the shared
// icon store, and a tray icon object wired to them as the program wires its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/frmmain_layout.h"
#include "platform/emulated/image_store.h"
#include "support/fake_shell.h"
#include "support/fake_toolkit.h"
#include "tray/csystray.h"

namespace tvl::test {

class TrayTest : public ::testing::Test {
 protected:
  TrayTest()
      : formOwner_(toolkit.CreateForm(app::MainWindowSpec())),
        form(*static_cast<test::FakeForm*>(formOwner_.get())),
        images(table, [this](std::uint32_t hdc) { return toolkit.DeviceContextImage(hdc); }),
        tray(std::make_unique<tray::CSysTray>(
            toolkit, shell, images, [this] { return &form.Get<toolkit::ImageList>("ImageList1"); },
            0x400000)) {
    for (auto [name, handler] :
         std::vector<std::pair<std::string, std::function<void(std::function<void()>)>>>{
             {"LButtonDblClk", [this](auto h) { tray->OnLButtonDblClk(std::move(h)); }},
             {"LButtonDown", [this](auto h) { tray->OnLButtonDown(std::move(h)); }},
             {"LButtonUp", [this](auto h) { tray->OnLButtonUp(std::move(h)); }},
             {"RButtonDblClk", [this](auto h) { tray->OnRButtonDblClk(std::move(h)); }},
             {"RButtonDown", [this](auto h) { tray->OnRButtonDown(std::move(h)); }},
             {"RButtonUp", [this](auto h) { tray->OnRButtonUp(std::move(h)); }}}) {
      handler([this, name = name] {
        events.push_back(name);
        if (onEvent) onEvent(name);
      });
    }
  }

  test::FakePictureBox& Hook() { return *static_cast<test::FakePictureBox*>(tray->PictureHook()); }
  // The shell's notification for the icon, as the toolkit reports it to the hook box.
  void Notify(std::uint32_t mouseMessage) {
    Hook().MouseMove(0, 0, static_cast<float>(mouseMessage * toolkit.TwipsPerPixelX()), 0);
  }
  test::FakeImageList& ImageList1() {
    return static_cast<test::FakeImageList&>(form.Get<toolkit::ImageList>("ImageList1"));
  }

  test::FakeToolkit toolkit;
  FakeShell shell;
  platform::IconTable table;

 private:
  std::unique_ptr<toolkit::Form> formOwner_;

 protected:
  test::FakeForm& form;
  platform::ImageStore images;
  std::unique_ptr<tray::CSysTray> tray;
  std::vector<std::string> events;
  std::function<void(const std::string&)> onEvent;
};

}  // namespace tvl::test
