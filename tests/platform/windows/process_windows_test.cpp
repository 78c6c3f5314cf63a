// Process services on Windows: the instance lock of the session, the program's directory, and
// starting a program without a shell. (The module instance for loading pictures from files is
// used, and so tested, by images_windows_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"
#include "support/result_assertions.h"

namespace tvl::platform {
namespace {

TEST(WindowsProcess, OneInstancePerSession) {
  const std::string name = "tarvolink-test-instance";
  auto first = MakeProcessServices(name);
  EXPECT_FALSE(first->AnotherInstanceRuns());
  EXPECT_FALSE(first->AnotherInstanceRuns());  // the holder asking again is no other instance
  EXPECT_TRUE(MakeProcessServices(name)->AnotherInstanceRuns());
  EXPECT_FALSE(MakeProcessServices(name + "-other")->AnotherInstanceRuns());
  first.reset();  // the lock goes with its holder
  EXPECT_FALSE(MakeProcessServices(name)->AnotherInstanceRuns());
}

TEST(WindowsProcess, ProgramDirectoryHoldsTheProgram) {
  const std::string directory = MakeProcessServices("tarvolink-test")->ProgramDirectory();
  ASSERT_FALSE(directory.empty());
  EXPECT_NE(directory.back(), kDirectorySeparator);
  // The separator the program joins its file names with is the one of the system's own paths.
  EXPECT_NE(directory.find(kDirectorySeparator), std::string::npos) << directory;
  const std::string globe = directory + kDirectorySeparator + "globe.ani";
  EXPECT_TRUE(std::filesystem::is_regular_file(std::u8string(globe.begin(), globe.end()))) << globe;
}

TEST(WindowsProcess, StartsAProgramOrSaysWhyNot) {
  auto process = MakeProcessServices("tarvolink-test");
  EXPECT_TRUE(test::Succeeded(process->StartCommandLine("cmd.exe /c exit", vbMaximizedFocus)));
  const Status missing = process->StartCommandLine("no-such-program-here.exe /x", vbMaximizedFocus);
  EXPECT_FALSE(missing.Ok());
  EXPECT_FALSE(missing.Error().empty()) << "no reason";
}

}  // namespace
}  // namespace tvl::platform
