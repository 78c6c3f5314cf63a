// The keys a Win32 form takes for itself, handed to it directly: Enter presses a focused command
// button and no other control, Tab and the arrow keys move the focus where the form says and are
// left alone where it has nothing to do with them.
#include "platform/windows/win32_keyboard.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "platform/windows/win32_controls.h"
#include "platform/windows/win32_form.h"
#include "platform/windows/win32_gui.h"
#include "platform/windows/win32_toolkit.h"

namespace tvl::platform::windows {
namespace {

using toolkit::ControlKind;
using toolkit::ControlSpec;

constexpr std::array kControls{
    ControlSpec{.name = "Command1",
                .kind = ControlKind::CommandButton,
                .text = "go",
                .width = 1200,
                .height = 375,
                .tabIndex = 0},
    ControlSpec{.name = "Check1",
                .kind = ControlKind::CheckBox,
                .text = "tick",
                .top = 600,
                .width = 1200,
                .height = 375,
                .tabIndex = 1},
    ControlSpec{.name = "Text1",
                .kind = ControlKind::TextBox,
                .text = "field",
                .top = 1200,
                .width = 1200,
                .height = 375,
                .tabIndex = 2},
};

constexpr toolkit::FormSpec kForm{.name = "keys",
                                  .caption = "keys",
                                  .clientWidth = 3000,
                                  .clientHeight = 2000,
                                  .controls = kControls};

class Win32KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form_ = toolkit_.CreateForm(kForm);
    form_->Show();
    form_->Get<toolkit::CommandButton>("Command1").OnClick([this] { ++clicks_; });
  }

  win32::HWND WindowOf(std::string_view name) {
    return static_cast<win32::HWND>(dynamic_cast<Win32Control&>(*form_->Find(name)).Window());
  }

  bool Press(std::string_view focus, std::uintptr_t key, bool shift = false) {
    win32::SetFocus(WindowOf(focus));
    return HandleFormKey(dynamic_cast<Win32Form&>(*form_), {WindowOf(focus), key, shift});
  }

  // Handles window messages until the button's clicks reach count, for at most 5 s.
  bool ClicksReach(int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (clicks_ < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      toolkit_.DoEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  Win32Toolkit toolkit_;
  std::unique_ptr<toolkit::Form> form_;
  int clicks_ = 0;
};

TEST_F(Win32KeyboardTest, EnterPressesAFocusedCommandButtonOnly) {
  EXPECT_TRUE(Press("Command1", win32::VK_RETURN));
  EXPECT_TRUE(ClicksReach(1));

  // On a check box or a field, Enter is the control's own: nothing is ticked or clicked.
  EXPECT_FALSE(Press("Check1", win32::VK_RETURN));
  EXPECT_FALSE(Press("Text1", win32::VK_RETURN));
  toolkit_.DoEvents();
  EXPECT_EQ(form_->Get<toolkit::CheckBox>("Check1").Value(), 0);
  EXPECT_EQ(form_->Get<toolkit::TextBox>("Text1").Text(), "field");
  EXPECT_EQ(clicks_, 1);
}

TEST_F(Win32KeyboardTest, TabMovesTheFocusAndTheArrowsAreLeftToControlsOutsideAGroup) {
  EXPECT_TRUE(Press("Command1", win32::VK_TAB));
  EXPECT_EQ(win32::GetFocus(), WindowOf("Check1"));
  EXPECT_TRUE(Press("Command1", win32::VK_TAB, true));
  EXPECT_EQ(win32::GetFocus(), WindowOf("Text1"));
  for (const std::uintptr_t arrow :
       {win32::VK_LEFT, win32::VK_UP, win32::VK_RIGHT, win32::VK_DOWN}) {
    EXPECT_FALSE(Press("Text1", arrow));
  }
  EXPECT_FALSE(Press("Text1", 'A'));
}

}  // namespace
}  // namespace tvl::platform::windows
