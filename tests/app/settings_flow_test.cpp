// "set all to defaults", "close", the notice and the next start, through the real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/app_fixture.h"
#include "settings/options_files.h"
#include "support/system_reason.h"

namespace tvl::app {
namespace {

namespace fs = std::filesystem;

// These helpers reach the main window's and the notice's controls by name, so each step reads as a
// user's action.
class SettingsFlow : public test::AppTest {
 protected:
  // The cast throws std::bad_cast when the named control is no FakeCommandButton. Click runs the
  // button's handler as a user's click would.
  static void Press(toolkit::Form& form, std::string_view button) {
    dynamic_cast<test::FakeCommandButton&>(form.Get<toolkit::CommandButton>(button)).Click();
  }
  static std::int16_t Box(frmmain& window, std::string_view name) {
    return window.Form().Get<toolkit::CheckBox>(name).Value();
  }
  // Notice() is tested for null first, because it is null when no notice was made at start.
  static bool NoticeShown(frmmain& window) {
    return window.Notice() != nullptr && window.Notice()->Open();
  }
};

// The first stored line feeds Check2 and the second feeds Check1, as the two checks after Start
// show.
TEST_F(SettingsFlow, DefaultsThenCloseReachTheNextStart) {
  Put(settings::kSettingsFile, " 0 \r\n 1 \r\n1\r\n1\r\n");
  Put(settings::kMarkerFile, "done\r\n");

  auto window = Start();
  EXPECT_EQ(Box(*window, "Check2"), 0);
  EXPECT_EQ(Box(*window, "Check1"), 1);
  EXPECT_FALSE(NoticeShown(*window));

  // Command1 clears Check1 and rewrites the marker to "default". The settings file keeps its old
  // text until Command2 is pressed.
  Press(window->Form(), "Command1");  // "set all to defaults"
  EXPECT_EQ(Box(*window, "Check1"), 0);
  EXPECT_EQ(Get(settings::kMarkerFile), "default\r\n");
  EXPECT_EQ(Get(settings::kSettingsFile), " 0 \r\n 1 \r\n1\r\n1\r\n");  // not until "close"

  Press(window->Form(), "Command2");  // "close"
  // Only the second line changed, from 1 to 0: it is Check1's cleared value, written by "close".
  EXPECT_EQ(Get(settings::kSettingsFile), " 0 \r\n 0 \r\n1\r\n1\r\n");
  EXPECT_EQ(window->Form().WindowState(), toolkit::vbMinimized);
  // Destroying the window lets the next Start read both files afresh, as a new run would.
  window.reset();

  window = Start();
  EXPECT_EQ(Box(*window, "Check2"), 0);
  EXPECT_EQ(Box(*window, "Check1"), 0);
  ASSERT_TRUE(NoticeShown(*window));

  // Dismissed for good: the start after that shows no notice.
  window->Notice()->Form()->Get<toolkit::CheckBox>("Check1").SetValue(1);
  // With the notice's Check1 ticked, its Command1 closes the notice and writes "done" back to the
  // marker.
  Press(*window->Notice()->Form(), "Command1");
  EXPECT_FALSE(window->Notice()->Open());
  EXPECT_EQ(Get(settings::kMarkerFile), "done\r\n");
  window.reset();

  window = Start();
  EXPECT_FALSE(NoticeShown(*window));
  EXPECT_TRUE(toolkit_.boxes.empty());
  // Only the two files are left in the directory, so the writes leave no other file behind.
  EXPECT_EQ(Entries(), (std::set<std::string>{"defaults.inf", "showwarning.inf"}));
}

// Exit skips the settings write, so Check1 comes back as 1. The marker already says "default", so
// the notice returns.
TEST_F(SettingsFlow, DefaultsThenExitKeepTheSavedOptionsButBringTheNoticeBack) {
  Put(settings::kSettingsFile, " 0 \r\n 1 \r\n1\r\n1\r\n");
  Put(settings::kMarkerFile, "done\r\n");
  auto window = Start();
  Press(window->Form(), "Command1");
  window->mnuExit_Click();
  // Either way of ending is accepted, but exactly one must have happened.
  EXPECT_EQ(process_.endedNow + toolkit_.ended, 1);
  window.reset();

  window = Start();
  EXPECT_EQ(Box(*window, "Check1"), 1);
  EXPECT_TRUE(NoticeShown(*window));
}

TEST_F(SettingsFlow, FailedWritesAreShownAndStopTheirHandler) {
  Put(settings::kSettingsFile, " 0 \r\n 1 \r\n1\r\n1\r\n");
  auto window = Start();
  // Replacing both files with directories makes each later write fail with "Is a directory".
  fs::remove(settings::kSettingsFile);
  fs::create_directory(settings::kSettingsFile);
  fs::create_directory(settings::kMarkerFile);

  Press(window->Form(), "Command1");
  EXPECT_EQ(Box(*window, "Check1"), 0);  // the boxes were cleared before the write failed
  Press(window->Form(), "Command2");
  // Command2's failed write stops its handler before the window is minimized.
  EXPECT_NE(window->Form().WindowState(), toolkit::vbMinimized);

  // The boxes come in press order: first the marker write from Command1, then the settings write
  // from Command2.
  ASSERT_EQ(toolkit_.boxes.size(), 2u);
  EXPECT_TRUE(test::EndsInSystemReason(
      toolkit_.boxes[0].prompt,
      "Could not save the notice marker file \"" + FullName("showwarning.inf") + "\": ",
      "Is a directory"));
  EXPECT_TRUE(test::EndsInSystemReason(
      toolkit_.boxes[1].prompt,
      "Could not save the settings file \"" + FullName("defaults.inf") + "\": ", "Is a directory"));
  EXPECT_EQ(Entries(), (std::set<std::string>{"defaults.inf", "showwarning.inf"}));
  // The directory standing in for the settings file stays empty, so the failed write created
  // nothing inside it.
  EXPECT_TRUE(fs::is_empty(settings::kSettingsFile));
}

}  // namespace
}  // namespace tvl::app
