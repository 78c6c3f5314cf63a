// The program's own icon loading and drawing over its cursor reader, as the Linux build uses it.
#include "platform/emulated/image_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/cursor_builder.h"

namespace tvl::platform {
namespace {

using namespace tvl::test;

TEST(ImageStore, DrawingPastTheLastStepFails) {
  platform::IconTable table;
  platform::Bitmap target(32, 32);
  platform::ImageStore store(table,
                             [&](std::uint32_t hdc) { return hdc == 7 ? &target : nullptr; });
  const auto ani = store.Load(AniBytes(SolidFrames(2), AniOptions{}.Seq({1, 1, 0})),
                              platform::IMAGE_CURSOR, 0, 0);
  ASSERT_TRUE(ani);
  const std::uint32_t handle = table.Add(*ani);
  for (std::uint32_t step : {0u, 1u, 2u}) {
    EXPECT_EQ(store.DrawIconEx(7, 0, 0, handle, 0, 0, step, 0, 11), 1);
  }
  EXPECT_EQ(target.At(5, 5), 0xFF000000u);  // step 2 shows frame 0
  EXPECT_EQ(store.DrawIconEx(7, 0, 0, handle, 0, 0, 3, 0, 11), 0);
  EXPECT_EQ(store.DrawIconEx(8, 0, 0, handle, 0, 0, 0, 0, 11), 0);  // unknown device context
  EXPECT_EQ(store.DestroyIcon(handle), 1);
  EXPECT_EQ(store.DrawIconEx(7, 0, 0, handle, 0, 0, 0, 0, 11), 0);
  EXPECT_EQ(store.DestroyIcon(0), 0);
  // An animation is a cursor only.
  EXPECT_FALSE(store.Load(AniBytes(SolidFrames(2)), platform::IMAGE_ICON, 0, 0));
}

// What LoadImageA makes of the thing at path, in a child process: 1 an icon, 0 nothing, or -1
// when it had not answered within ten seconds (and was stopped).
int LoadsInTime(const std::string& path) {
  const pid_t child = fork();
  if (child < 0) return -2;
  if (child == 0) {
    platform::IconTable table;
    platform::ImageStore store(table, nullptr);
    _exit(store.LoadImageA(0, path, platform::IMAGE_CURSOR, 0, 0, platform::LR_LOADFROMFILE) != 0
              ? 1
              : 0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

TEST(ImageStore, LoadsRegularFilesOnlyAndNeverWaits) {
  namespace fs = std::filesystem;
  const fs::path good = WriteTempFile("globe.ani", AniBytes(SolidFrames(2)));
  const fs::path dir = good.parent_path();
  ASSERT_EQ(mkfifo((dir / "fifo.ani").c_str(), 0600), 0);
  fs::create_directory(dir / "folder.ani");
  fs::create_symlink(dir / "fifo.ani", dir / "link-to-fifo.ani");
  fs::create_symlink(good, dir / "link-to-globe.ani");
  // A folder whose name has letters outside the ANSI code page.
  fs::create_directory(dir / "Łódź Apps");
  fs::copy_file(good, dir / "Łódź Apps" / "globe.ani");
  struct Case {
    fs::path path;
    int result;
  };
  const Case cases[] = {
      {good, 1},
      {dir / "link-to-globe.ani", 1},
      {dir / "Łódź Apps" / "globe.ani", 1},
      {dir / "fifo.ani", 0},
      {dir / "link-to-fifo.ani", 0},
      {dir / "folder.ani", 0},
      {"/dev/zero", 0},
      {"/dev/null", 0},
      {dir / "missing.ani", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadsInTime(c.path.string()), c.result) << c.path;
}

}  // namespace
}  // namespace tvl::platform
