// Process services on Windows: the instance lock of the session, the program's directory, and
// starting a program without a shell.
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
  EXPECT_NE(directory.back(), '\\');
  EXPECT_EQ(kDirectorySeparator, '\\');
  const std::filesystem::path globe =
      std::filesystem::path(std::u8string(directory.begin(), directory.end())) / "globe.ani";
  EXPECT_TRUE(std::filesystem::is_regular_file(globe)) << directory;
}

TEST(WindowsProcess, StartsAProgramOrSaysWhyNot) {
  auto process = MakeProcessServices("tarvolink-test");
  EXPECT_TRUE(test::Succeeded(process->StartCommandLine("cmd.exe /c exit", vbMaximizedFocus)));
  const Status missing = process->StartCommandLine("no-such-program-here.exe /x", vbMaximizedFocus);
  EXPECT_FALSE(missing.Ok());
  EXPECT_FALSE(missing.Error().empty()) << "no reason";
}

TEST(WindowsProcess, ModuleInstanceForLoadingFromFiles) { EXPECT_EQ(kModuleInstance, 0u); }

}  // namespace
}  // namespace tvl::platform
