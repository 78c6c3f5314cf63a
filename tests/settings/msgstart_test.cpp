/*
 * Tests the msgstart notice window through a fake toolkit inside a scratch working directory. Each
 * test shows the notice, works its controls by name, presses Command1, then checks the form, the
 * marker file, NoticeDue and the recorded message boxes. It covers when closing writes "done", how
 * a failed write is reported, and the stacking order in the window's control list.
 */
#include "settings/msgstart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/options_files.h"
#include "support/fake_toolkit.h"
#include "support/system_reason.h"
#include "support/working_directory.h"

namespace tvl::settings {
namespace {

namespace fs = std::filesystem;

class Notice : public test::InWorkingDirectory {
 protected:
  // The dynamic_cast to a reference throws std::bad_cast if the form is not a FakeForm.
  test::FakeForm& Form() { return dynamic_cast<test::FakeForm&>(*notice.Form()); }
  toolkit::CheckBox& Box() { return Form().Get<toolkit::CheckBox>("Check1"); }
  void PressClose() {
    dynamic_cast<test::FakeCommandButton&>(Form().Get<toolkit::CommandButton>("Command1")).Click();
  }

  test::FakeToolkit toolkit;
  msgstart notice{toolkit};
};

TEST_F(Notice, CloseWritesDoneOnlyWhenTheBoxIsTicked) {
  struct Case {
    std::vector<std::int16_t> ticks;  // values given to the box, in order, before "close"
    std::optional<std::string> before;
    std::optional<std::string> after;
  };
  // Only the last tick counts: {1, 0} leaves the marker file as it was. NoticeDue stays true
  // unless the file reads "done\r\n".
  const Case cases[] = {
      {{}, std::nullopt, std::nullopt},     {{}, "default\r\n", "default\r\n"},
      {{1}, std::nullopt, "done\r\n"},      {{1}, "default\r\n", "done\r\n"},
      {{1, 0}, std::nullopt, std::nullopt}, {{1, 0}, "default\r\n", "default\r\n"},
  };
  for (const auto& c : cases) {
    // Removing the file first keeps the previous case's file from leaking into this one.
    fs::remove(kMarkerFile);
    if (c.before) Put(kMarkerFile, *c.before);

    notice.Show();
    ASSERT_TRUE(notice.Open());
    EXPECT_TRUE(Form().Visible());
    EXPECT_EQ(Box().Value(), 0);
    for (std::int16_t tick : c.ticks) Box().SetValue(tick);
    PressClose();

    EXPECT_FALSE(notice.Open());
    // Every case must discard the form and never raise a message box, which the check after the
    // loop confirms.
    EXPECT_TRUE(toolkit.forms.empty()) << "the window was not discarded";
    EXPECT_EQ(Get(kMarkerFile), c.after);
    ValueHolder holder;
    EXPECT_EQ(NoticeDue(holder), c.after != "done\r\n");
  }
  EXPECT_TRUE(toolkit.boxes.empty());
}

TEST_F(Notice, FailedWriteShowsTheReasonAndKeepsTheWindowOpen) {
  // A directory at the marker path makes the write fail with the reason "Is a directory".
  fs::create_directory(kMarkerFile);
  notice.Show();
  Box().SetValue(1);
  PressClose();
  ASSERT_EQ(toolkit.boxes.size(), 1u);
  EXPECT_TRUE(test::EndsInSystemReason(
      toolkit.boxes[0].prompt,
      "Could not save the notice marker file \"" + FullName(kMarkerFile) + "\": ",
      "Is a directory"));
  EXPECT_EQ(toolkit.boxes[0].style, toolkit::vbExclamation);
  ASSERT_TRUE(notice.Open());
  EXPECT_TRUE(Form().Visible());

  // Unticking writes nothing, so this close succeeds and adds no second box.
  Box().SetValue(0);
  PressClose();
  EXPECT_FALSE(notice.Open());
  EXPECT_EQ(toolkit.boxes.size(), 1u);
}

TEST(NoticeWindow, ControlsInFrontOfTheLabelsBehindThemAndLabel1OverLabel2) {
  const auto& rows = NoticeWindowSpec().controls;
  // A smaller index means the control is in front, so each overlapping control must come before
  // the label.
  const auto place = [&](std::string_view name) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].name == name) return i;
    }
    ADD_FAILURE() << "no " << name;
    return rows.size();
  };
  // The strict comparisons mean rectangles that only share an edge do not count as overlapping.
  const auto overlap = [&](std::size_t a, std::size_t b) {
    return rows[a].left < rows[b].left + rows[b].width &&
           rows[b].left < rows[a].left + rows[a].width &&
           rows[a].top < rows[b].top + rows[b].height && rows[b].top < rows[a].top + rows[a].height;
  };
  for (std::string_view control : {"Check1", "Command1"}) {
    for (std::string_view label : {"Label1", "Label2"}) {
      if (overlap(place(control), place(label))) {
        EXPECT_LT(place(control), place(label)) << control << " behind " << label;
      }
    }
  }
  EXPECT_TRUE(overlap(place("Label1"), place("Label2")));
  EXPECT_LT(place("Label1"), place("Label2"));
}

}  // namespace
}  // namespace tvl::settings
