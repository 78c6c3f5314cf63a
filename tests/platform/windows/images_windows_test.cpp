// The animated globe through the system's own LoadImageA and DrawIconEx: every step of the
// cursor draws, a step past the last fails, and the loaded cursor is released.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/common/cursor_file.h"
#include "platform/image.h"
#include "platform/process.h"
#include "platform/system_shell.h"
#include "platform/windows/offscreen_surface.h"

namespace tvl::platform {
namespace {

constexpr std::uint32_t kDrawFlags = DI_NORMAL | DI_DEFAULTSIZE;

std::string GlobePath() {
  return MakeProcessServices("tarvolink-test")->ProgramDirectory() + kDirectorySeparator +
         "globe.ani";
}

// The number of steps that the globe's file lists, read by the program's own reader.
std::size_t GlobeSteps() {
  std::ifstream in(GlobePath(), std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const auto cursor = ParseAnimatedCursor(bytes);
  return cursor ? cursor->sequence.size() : 0;
}

bool AnyPixelDrawn(const Bitmap& image) {
  for (const std::uint32_t pixel : image.pixels) {
    if (pixel != 0) return true;
  }
  return false;
}

TEST(WindowsImages, TheAnimatedGlobeDrawsEachStepAndNoneBeyond) {
  const std::size_t steps = GlobeSteps();
  ASSERT_GT(steps, 1u);
  auto images = MakeSystemImages();
  const std::uint32_t cursor =
      images->LoadImageA(kModuleInstance, GlobePath(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE);
  ASSERT_NE(cursor, 0u);

  std::vector<Bitmap> drawn;
  for (std::uint32_t step = 0; step < steps; ++step) {
    windows::OffscreenSurface surface(kDefaultIconSize, kDefaultIconSize);
    ASSERT_NE(surface.DeviceContext(), 0u);
    EXPECT_NE(images->DrawIconEx(surface.DeviceContext(), 0, 0, cursor, 0, 0, step, 0, kDrawFlags),
              0)
        << step;
    drawn.push_back(surface.Pixels());
    EXPECT_TRUE(AnyPixelDrawn(drawn.back())) << step;
  }
  EXPECT_NE(drawn[0], drawn[1]);  // the globe turns

  windows::OffscreenSurface surface(kDefaultIconSize, kDefaultIconSize);
  EXPECT_EQ(images->DrawIconEx(surface.DeviceContext(), 0, 0, cursor, 0, 0,
                               static_cast<std::uint32_t>(steps), 0, kDrawFlags),
            0);
  EXPECT_NE(images->DestroyIcon(cursor), 0);
}

// A folder whose name has letters the ANSI code page lacks: the path goes to the system whole.
TEST(WindowsImages, TheGlobeLoadsFromAFolderOutsideTheAnsiCodePage) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / std::filesystem::path(u8"Łódź Apps");
  std::filesystem::create_directories(folder);
  const std::filesystem::path globe = folder / "globe.ani";
  std::filesystem::copy_file(GlobePath(), globe, std::filesystem::copy_options::overwrite_existing);
  const std::u8string utf8 = globe.u8string();
  auto images = MakeSystemImages();
  const std::uint32_t cursor = images->LoadImageA(
      kModuleInstance, std::string(utf8.begin(), utf8.end()), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE);
  EXPECT_NE(cursor, 0u);
  windows::OffscreenSurface surface(kDefaultIconSize, kDefaultIconSize);
  EXPECT_NE(images->DrawIconEx(surface.DeviceContext(), 0, 0, cursor, 0, 0, 0, 0, kDrawFlags), 0);
  EXPECT_TRUE(AnyPixelDrawn(surface.Pixels()));
  if (cursor != 0) images->DestroyIcon(cursor);
  std::filesystem::remove_all(folder);
}

TEST(WindowsImages, AMissingFileLoadsNothing) {
  auto images = MakeSystemImages();
  EXPECT_EQ(images->LoadImageA(kModuleInstance, GlobePath() + ".missing", IMAGE_CURSOR, 0, 0,
                               LR_LOADFROMFILE),
            0u);
  windows::OffscreenSurface surface(kDefaultIconSize, kDefaultIconSize);
  EXPECT_EQ(images->DrawIconEx(surface.DeviceContext(), 0, 0, 0, 0, 0, 0, 0, kDrawFlags), 0);
}

TEST(WindowsImages, ADamagedGlobeLoadsNothing) {
  // The first 1000 bytes of the globe: the system's own reader of animated cursors does not
  // survive them; the program's reader refuses them first.
  std::ifstream in(GlobePath(), std::ios::binary);
  std::vector<char> head(1000);
  ASSERT_TRUE(in.read(head.data(), static_cast<std::streamsize>(head.size())));
  const std::filesystem::path damaged =
      std::filesystem::temp_directory_path() / "tarvolink-damaged-globe.ani";
  std::ofstream(damaged, std::ios::binary)
      .write(head.data(), static_cast<std::streamsize>(head.size()));
  auto images = MakeSystemImages();
  EXPECT_EQ(
      images->LoadImageA(kModuleInstance, damaged.string(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE),
      0u);
  std::filesystem::remove(damaged);
}

}  // namespace
}  // namespace tvl::platform
