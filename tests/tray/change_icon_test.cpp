/*
 * Checks how ChangeIcon turns a cursor or icon file into the tray picture. Animated files step
 * through their frames on successive calls, each frame drawn over the window's icon via ImageList1
 * in the hook box and sent with a modify. Unusable files fall back to the window icon alone, and
 * other paths load an icon straight into the record. Each test relies on the fixture's fake shell,
 * toolkit and icon table for its checks.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/cursor_builder.h"
#include "tray/tray_fixture.h"

namespace tvl::tray {
namespace {

using namespace tvl::test;

// Three distinct opaque colours, one per frame, so the shown pixel tells which frame was drawn.
constexpr std::uint32_t kColours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};

class ChangeIconTest : public TrayTest {
 protected:
  void SetUp() override {
    tray->SetSourceWindow(&form);
    // Adding the icon first is what lets every later modify succeed; while absent the shell
    // answers 0.
    tray->IconInSysTray();  // the icon shows each change at once
  }
  // The picture that the tray shows: the hook box's, under the record's handle.
  const platform::Bitmap& Shown() {
    // The hook box's picture and the record's icon share one handle, and the last shell call is a
    // modify that succeeded; only then is the image returned.
    EXPECT_EQ(Hook().GetPicture().handle, static_cast<std::uint32_t>(tray->Icon()));
    EXPECT_EQ(shell.calls.back().message, platform::NIM_MODIFY);
    EXPECT_EQ(shell.calls.back().result, 1);
    return *Hook().GetPicture().image;
  }
};

TEST_F(ChangeIconTest, FramesFollowOneAnotherAndStartAgainAfterTheLast) {
  std::vector<ByteVector> frames;
  // Each frame is a 32 x 32 square of one colour.
  for (std::uint32_t colour : kColours) frames.push_back(IconFileBytes({Square(32, colour)}, true));
  const std::string path = WriteTempFile("three.ani", AniBytes(frames));

  // Expected colour and frame counter after each call: four calls on three frames, so the fourth
  // wraps to the first frame and the counter back to 1.
  struct Step {
    std::uint32_t colour;
    std::int16_t counterAfter;
  } steps[] = {{kColours[0], 1}, {kColours[1], 2}, {kColours[2], 3}, {kColours[0], 1}};
  const std::size_t iconsBefore = table.Size();
  for (const auto& step : steps) {
    tray->ChangeIcon(path);
    const platform::Bitmap& shown = Shown();
    ASSERT_EQ(shown.width, 32);
    EXPECT_EQ(shown.At(5, 5), step.colour);
    // The frame's see-through corner shows the window's own icon beneath.
    EXPECT_EQ(shown.At(0, 0), test::kFakeIconColour);
    // The counter names the frame just drawn, counting from 1.
    EXPECT_EQ(tray->AnimationFrame(), step.counterAfter);
    // The image list is emptied after every draw, though one image goes in per call.
    EXPECT_EQ(ImageList1().Count(), 0);
  }
  // One add per call: four calls, four adds.
  EXPECT_EQ(ImageList1().adds, 4);
  EXPECT_EQ(table.Size(), iconsBefore);  // every cursor loaded for drawing was released
}

TEST_F(ChangeIconTest, OurGlobeIsDrawnOverTheWindowIcon) {
  // Three parent steps from this file lead out of tests/tray to the tree's root.
  const std::string path =
      (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
       "resources/globe.ani")
          .string();
  tray->ChangeIcon(path);
  const platform::Bitmap& shown = Shown();
  EXPECT_EQ(tray->AnimationFrame(), 1);
  EXPECT_EQ(shown.At(0, 0), test::kFakeIconColour);  // outside the globe
  // The globe's centre on a 32 x 32 icon differs from the window icon.
  EXPECT_NE(shown.At(16, 16), test::kFakeIconColour);
}

TEST_F(ChangeIconTest, AnUnusableCursorStillGivesTheWindowIcon) {
  auto good = IconFileBytes({Square(32, kColours[0])}, true);
  auto truncated = AniBytes({good});
  // Cutting 40 bytes off the end leaves a file whose frame data runs short.
  truncated.resize(truncated.size() - 40);
  struct Case {
    std::string name;
    std::string path;
  } cases[] = {
      {"missing", "/nonexistent/dir/globe.ani"},
      {"garbage", WriteTempFile("garbage.ani", ByteVector(500, 0x5A))},
      {"truncated", WriteTempFile("truncated.ani", truncated)},
      {"empty", WriteTempFile("empty.ani", {})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tray->ChangeIcon(c.path);
    const platform::Bitmap& shown = Shown();
    // A handle is still kept although the picture is only the window icon.
    EXPECT_NE(tray->Icon(), 0);
    EXPECT_EQ(shown, platform::Bitmap(32, 32, test::kFakeIconColour));
    // Counter 0 marks that no animated frame was drawn.
    EXPECT_EQ(tray->AnimationFrame(), 0);
    EXPECT_EQ(ImageList1().Count(), 0);
  }
}

TEST_F(ChangeIconTest, OtherPathsLoadAnIconDirectly) {
  const std::string path =
      WriteTempFile("plain.ico", IconFileBytes({Square(16, kColours[1]), Square(32, kColours[2])}));
  tray->ChangeIcon(path);
  EXPECT_EQ(tray->AnimationFrame(), 0);
  const auto loaded = table.Find(static_cast<std::uint32_t>(tray->Icon()));
  ASSERT_NE(loaded, nullptr);
  // Of the 16 and 32 pixel images, the 32 pixel one is loaded.
  EXPECT_EQ(loaded->frames.at(0).At(5, 5), kColours[2]);  // the 32 x 32 image of the two
  // The direct route draws nothing through ImageList1.
  EXPECT_EQ(ImageList1().adds, 0);

  // "ani" at the end takes the animated route even without a dot; a short path does not.
  tray->ChangeIcon("/nonexistent/globeani");
  // The missing file still goes through the drawing step once.
  EXPECT_EQ(ImageList1().adds, 1);
  tray->ChangeIcon("an");
  // Loading "an" fails, leaving no handle in the record.
  EXPECT_EQ(tray->Icon(), 0);
  EXPECT_EQ(ImageList1().adds, 1);
}

TEST_F(ChangeIconTest, WithoutTheHookBoxTheFailureGoesToTheCaller) {
  // A second window that refuses a picture box, so this tray never gets its hook box.
  auto owner = toolkit.CreateForm(app::MainWindowSpec());
  auto& window = *static_cast<test::FakeForm*>(owner.get());
  window.refuseAddPictureBox = true;
  // No image-list source is given here.
  tray::CSysTray lonely(toolkit, shell, images, nullptr, 0);
  lonely.SetSourceWindow(&window);
  const std::size_t calls = shell.calls.size();
  const std::string path =
      WriteTempFile("one.ani", AniBytes({IconFileBytes({Square(32, kColours[0])}, true)}));
  // With no hook box to take the picture the toolkit error is not caught.
  EXPECT_THROW(lonely.ChangeIcon(path), toolkit::ToolkitError);
  EXPECT_NE(lonely.Icon(), 0);           // the cursor just loaded stays in the record
  EXPECT_EQ(shell.calls.size(), calls);  // no modify
}

}  // namespace
}  // namespace tvl::tray
